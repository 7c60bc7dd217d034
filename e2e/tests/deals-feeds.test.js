// Deals, feeds and analytics through the real program against the demo server: a platform's
// check and its errors, the feed URL copied to the clipboard, the token renewed (old URLs refused,
// new ones serving the published objects), the analytics tiles as the server counts them, a deal
// opening its object, and the viewer refused.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { DEMO_ACCOUNTS, useDemoProgram, waitFor } from '../lib/index.js'

const kit = useDemoProgram()
const { page, until, signIn, text, choose, shot, open: show } = kit
const open = async (route, title) => {
  await show(route, title)
  await until(`!document.querySelector(".main .spinner")`, `${title} loaded`)
}

// What the demo server answers the owner (or `account`), beside the program's requests.
const server = async (method, path, account) =>
  (await kit.app.server.send(method, path, account)).body

// The feed table as shown: label, count and URL of each row.
const feedRows = () =>
  page(`return [...document.querySelectorAll(".card tbody tr")].filter((r) => r.querySelector("td[title]")).map((r) => ({
    label: r.cells[0].textContent.trim(), count: Number(r.cells[1].textContent), url: r.cells[2].title }))`)
const rowButton = (label, button) =>
  `[...document.querySelectorAll(".card tbody tr")].find((r) => r.cells[0].textContent.trim() === ${JSON.stringify(label)})
     ?.querySelectorAll("button")[${['Копировать', 'Открыть', 'Проверить'].indexOf(button)}]`

test("a platform's check lists its errors on a card that names the platform", async () => {
  await signIn(DEMO_ACCOUNTS.owner)
  await open('feeds', 'Фиды для площадок')
  const overview = await server('GET', '/api/v1/feeds')
  assert.deepEqual(
    await feedRows(),
    overview.platforms.map((p) => ({ label: p.label, count: p.inFeedCount, url: p.feedUrl })),
  )
  const checks = []
  for (const p of overview.platforms)
    checks.push({ ...p, result: await server('POST', `/api/v1/feeds/validate?platform=${p.code}`) })
  const faulty = checks.find((c) => c.result.errorCount > 0)
  assert.ok(faulty, 'the sample has a platform whose feed has errors')

  await page(`${rowButton(faulty.label, 'Проверить')}.click()`)
  await until(
    `document.querySelector(".card h2")?.textContent === "Результаты проверки"`,
    "the check's result",
  )
  const card = await page(`const card = document.querySelector(".card h2").closest(".card");
    return { text: card.querySelector("p").textContent, badges: [...card.querySelectorAll(".badge")].map((b) => b.textContent),
      rows: [...card.querySelectorAll("tbody tr")].map((r) => [...r.cells].map((c) => c.textContent)) }`)
  assert.equal(card.text, `Площадка: ${faulty.label}`)
  assert.deepEqual(card.badges, [
    `✓ Готовы: ${faulty.result.validCount}`,
    `⚠ С ошибками: ${faulty.result.errorCount}`,
  ])
  assert.deepEqual(
    card.rows,
    faulty.result.errors.map((e) => [e.objectTitle, e.field, e.message]),
  )
  await shot('feeds-check.png')
})

test("«Копировать» puts the platform's feed URL on the clipboard", async () => {
  const [first] = await feedRows()
  // A real click: the web view lets a page write to the clipboard only on the user's gesture.
  const button = await page(`return ${rowButton(first.label, 'Копировать')}`)
  await kit.app.session.click(Object.values(button)[0])
  await until(
    `document.querySelector(".success")?.textContent === "Ссылка скопирована"`,
    'the copy confirmed',
  )
  // Read back through a real paste (Ctrl+V into a scratch field), which takes the system
  // clipboard's text, not anything the page keeps.
  await page(
    `const probe = document.createElement("textarea"); probe.id = "clipboard-probe"; document.body.append(probe)`,
  )
  const probe = await kit.app.session.find('#clipboard-probe')
  await kit.app.session.cmd('POST', `/element/${probe}/value`, { text: '\uE009v\uE009' })
  const pasted = await until(`document.getElementById("clipboard-probe").value`, 'the pasted URL')
  await page(`document.getElementById("clipboard-probe").remove()`)
  assert.equal(pasted, first.url)
})

test('renewing the token changes every URL; the old ones are refused, the new ones serve the objects', async () => {
  const before = await feedRows()
  await page(
    `[...document.querySelectorAll(".topbar button")].find((b) => b.textContent.trim() === "Обновить токен").click()`,
  )
  assert.equal(
    await kit.app.session.waitForAlert(),
    'Обновить токен? Старые ссылки в кабинетах площадок перестанут работать.',
  )
  await kit.app.session.acceptAlert()
  await until(
    `document.querySelector(".success")?.textContent === "Токен обновлён — обновите URL во всех кабинетах площадок."`,
    'the renewal confirmed',
  )
  const urls = before.map((row) => row.url)
  const after = await waitFor(async () => {
    const rows = await feedRows()
    return rows.length === before.length && rows.every((row) => !urls.includes(row.url))
      ? rows
      : undefined
  }, 'every URL renewed')
  await shot('feeds.png')
  for (const [i, row] of after.entries()) {
    assert.equal((await fetch(before[i].url)).status, 404, `${row.label}: the old URL`)
    const feed = await fetch(row.url)
    assert.equal(feed.status, 200, `${row.label}: the new URL`)
    assert.match(feed.headers.get('content-type'), /xml/)
    const xml = await feed.text()
    assert.match(xml, /^<\?xml version="1\.0" encoding="UTF-8"\?>/)
    // One listing element per object the row counts, whatever the platform calls it.
    const listings = xml.match(/<(Ad|object|offer)[\s>]/g) ?? []
    assert.equal(listings.length, row.count, `${row.label}: listings in the feed`)
    assert.ok(row.count > 0)
  }
})

test("the analytics tiles show the server's figures", async () => {
  await open('analytics', 'Аналитика')
  const figures = await server('GET', '/api/v1/analytics')
  const tiles = await page(
    `return [...document.querySelectorAll(".kpis .kpi")].map((k) => [k.querySelector(".l").textContent, k.querySelector(".v").textContent])`,
  )
  const number = new Intl.NumberFormat('ru-RU')
  assert.deepEqual(tiles, [
    ['Активные объекты', number.format(figures.kpis.activeObjects)],
    ['Заявок за неделю', number.format(figures.kpis.leadsWeek)],
    ['Просмотры (30 дн.)', number.format(figures.kpis.views30d)],
    ['Всего заявок', number.format(figures.kpis.totalLeads)],
    ['Успешных заявок', number.format(figures.kpis.wonLeads)],
    ['Открытых задач', number.format(figures.kpis.openTasks)],
  ])
  const managers =
    await page(`return [...document.querySelectorAll(".card")].find((c) => c.querySelector("h2")?.textContent === "По менеджерам")
    ?.querySelectorAll("tbody tr").length ?? null`)
  assert.equal(managers, figures.perManager.length)
  await shot('analytics.png')
})

test("the deals filter by status with their totals, and a deal's row opens its object", async () => {
  await open('deals', 'Сделки')
  await until(`document.querySelector(".card tbody tr")`, 'the deals')
  await shot('deals.png')
  const completed = await server('GET', '/api/v1/deals?status=Completed')
  await choose('#deal-status', 'Completed')
  await until(
    `document.querySelectorAll(".card tbody tr").length === ${completed.items.length}
      && [...document.querySelectorAll(".card tbody tr")].every((r) => r.textContent.includes("Завершена"))`,
    'the completed deals',
  )
  assert.equal(await text('.kpi .v'), String(completed.totals.count))
  const titles = await page(
    `return [...document.querySelectorAll(".card tbody tr")].map((r) => r.cells[0].textContent)`,
  )
  assert.deepEqual(
    titles,
    completed.items.map((d) => d.objectTitle),
  )
  await page(`document.querySelectorAll(".card tbody tr")[1].click()`)
  await until(`location.hash === "#/objects/${completed.items[1].objectId}"`, "the deal's object")
})

test("the viewer's renewal of the token is refused and the URLs stay", async () => {
  await signIn(DEMO_ACCOUNTS.viewer)
  await open('feeds', 'Фиды для площадок')
  const before = await server('GET', '/api/v1/feeds')
  await page(
    `[...document.querySelectorAll(".topbar button")].find((b) => b.textContent.trim() === "Обновить токен").click()`,
  )
  await kit.app.session.waitForAlert()
  await kit.app.session.acceptAlert()
  const refusal = await until(`document.querySelector(".error")?.textContent`, 'the refusal')
  assert.match(refusal, /^Недостаточно прав: /)
  assert.equal((await server('GET', '/api/v1/feeds')).token, before.token)
  assert.deepEqual(
    (await feedRows()).map((row) => row.url),
    before.platforms.map((p) => p.feedUrl),
  )
})
