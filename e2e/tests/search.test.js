// One search for everything in the real program against the demo server: Ctrl+K from a screen,
// part of a sample object's address typed key by key, Enter opens that object; a team member's
// name opens the team screen on that member's row.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { axeFindings, injectAxe } from '../lib/axe.js'
import { DEMO_ACCOUNTS, useDemoProgram } from '../lib/index.js'

const kit = useDemoProgram()
const { page, until, open, shot, serverSays, signIn } = kit
const CONTROL = '\uE009'
const ENTER = '\uE007'

test('Ctrl+K, part of an address, Enter opens that object', async () => {
  await signIn(DEMO_ACCOUNTS.owner)
  await open('leads', 'Заявки')
  const [sample] = (await serverSays('/api/v1/objects?page=1&pageSize=1')).items
  // The city and the street: what an agent remembers of an address.
  const part = sample.address.split(', ').slice(1, 3).join(', ')
  const expected = (
    await serverSays(`/api/v1/objects?q=${encodeURIComponent(part)}&page=1&pageSize=5`)
  ).items
  assert.ok(expected[0].address.includes(part))

  await page(`document.querySelector("main.main").focus()`)
  await kit.app.session.chord(CONTROL, 'k')
  assert.equal(await page(`return document.activeElement.classList.contains("search-field")`), true)
  await kit.app.session.type('.search-field', part)
  await until(
    `document.querySelectorAll(".search-panel [role=option]").length > 0 && !document.querySelector(".search-panel [role=status]")`,
    'the answers',
  )
  const shown = await page(
    `return [...document.querySelectorAll("[role=listbox][aria-labelledby] [role=option]")].map((o) => o.textContent)`,
  )
  assert.ok(shown[0].includes(expected[0].address), "the server's first object comes first")
  await shot('search-normal.png')
  await injectAxe(kit.app.session)
  assert.deepEqual((await axeFindings(kit.app.session)).violations, [])

  await kit.app.session.press(ENTER)
  await until(
    `document.querySelector(".topbar h1")?.textContent === "Объект #${expected[0].id}"`,
    "the object's editor",
  )
  assert.equal(await page(`return location.hash`), `#/objects/${expected[0].id}`)
  assert.equal(await page(`return document.querySelector(".search-panel")`), null)

  // Client mode: the panel looks the same over a masked screen.
  await page(`document.querySelector(".sidebar-foot .navlink").click()`)
  await until(`document.documentElement.dataset.clientview === "on"`, 'client mode on')
  await kit.app.session.chord(CONTROL, 'k')
  await kit.app.session.type('.search-field', String(expected[0].id))
  await until(
    `document.querySelector(".search-panel [role=option]")?.textContent.includes("Объект #${expected[0].id}")`,
    "the number's records",
  )
  await shot('search-client.png')
  await page(`document.querySelector(".sidebar-foot .navlink").click()`)
})

test("a team member found by name opens the team screen on that member's row", async () => {
  const staff = await serverSays('/api/v1/team')
  const wanted = staff.at(-1)
  const surname = wanted.name.split(' ').at(-1)
  await kit.app.session.chord(CONTROL, 'k')
  await kit.app.session.type('.search-field', surname)
  const option = `[...document.querySelectorAll(".search-panel [role=listbox]")]
    .filter((list) => document.getElementById(list.getAttribute("aria-labelledby")).textContent === "Команда")
    .flatMap((list) => [...list.querySelectorAll("[role=option]")])
    .find((option) => option.textContent.includes(${JSON.stringify(wanted.name)}))`
  await until(option, 'the member among the answers')
  await page(`${option}.click()`)
  await until(`document.querySelector("tr.named")`, "the member's row")
  assert.equal(await page(`return location.hash`), `#/team/${wanted.id}`)
  const row =
    await page(`const row = document.querySelector("tr.named"); const box = row.getBoundingClientRect();
    return { focused: document.activeElement === row, inView: box.top >= 0 && box.bottom <= innerHeight,
             name: row.cells[0].textContent.trim(), marked: document.querySelectorAll("tr.named").length }`)
  assert.deepEqual(row, { focused: true, inView: true, name: wanted.name, marked: 1 })
  await injectAxe(kit.app.session)
  assert.deepEqual((await axeFindings(kit.app.session)).violations, [])
  await shot('search-team-member.png')
})
