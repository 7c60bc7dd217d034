// The interface through the real program against the demo server: login, the dashboard with the
// sample agency's figures, a lead row, the sidebar, client mode across a restart, and logout.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { DEMO_ACCOUNTS, storedSession, useDemoProgram } from '../lib/index.js'

const kit = useDemoProgram()
const { page, until, shot } = kit
const account = DEMO_ACCOUNTS.manager

// Small page probes over the harness's session.
const heading = () => until(`document.querySelector(".topbar h1")?.textContent`, "a screen's title")
const hash = () => page('return location.hash')
// The window's first size and whether the whole sidebar shows in it without scrolling.
const sidebarFits = () =>
  page(`const sidebar = document.querySelector(".sidebar");
  return { size: [innerWidth, innerHeight], fits: sidebar.scrollHeight <= sidebar.clientHeight }`)

const type = (css, text) => kit.app.session.type(css, text)
const clickOn = (css) => kit.app.session.clickOn(css)

// What the demo server itself says the signed-in manager's dashboard holds.
const serverDashboard = async () => (await kit.app.server.ask('/api/v1/dashboard', account)).body

const KPI_ORDER = [
  'myActiveObjects',
  'myNewLeads',
  'myInProgressLeads',
  'myOpenTasks',
  'myOverdueTasks',
  'myDraftObjects',
  'myLeadsWeek',
  'myObjectViews30',
]

test('a demo login lands on the dashboard with the seeded figures and latest leads', async () => {
  await until(`document.querySelector(".login-card")`, 'the login screen')
  await shot('interface-login.png')

  await type('#email', `  ${account.email} `)
  await type('#pwd', 'неверный')
  await clickOn('.login-card button[type=submit]')
  const refusal = await until(
    `document.querySelector(".login-card .error")?.textContent`,
    'the error line',
  )
  assert.equal(refusal, 'Неверный email или пароль.')

  await type('#pwd', account.password)
  await clickOn('.login-card button[type=submit]')
  await until(`document.querySelector("tr.clickable")`, 'the latest leads')
  assert.equal(await hash(), '#/dashboard')
  assert.equal(await heading(), 'Дашборд')

  const expected = await serverDashboard()
  const shown = await page(`return {
    tiles: [...document.querySelectorAll(".kpi .v")].map((v) => v.textContent),
    names: [...document.querySelectorAll("tr.clickable td:first-child")].map((td) => td.textContent),
  }`)
  assert.deepEqual(
    shown.tiles,
    KPI_ORDER.map((key) => String(expected.kpis[key] ?? 0)),
  )
  assert.ok(
    shown.tiles.some((v) => v !== '0'),
    "the manager's figures are not all zero",
  )
  assert.deepEqual(
    shown.names,
    expected.recentLeads.map((lead) => lead.contactName),
  )
  assert.ok(shown.names.length > 0)
  await shot('interface-dashboard.png')
})

test("a lead row opens the lead's route", async () => {
  const expected = (await serverDashboard()).recentLeads[0].id
  await clickOn('tr.clickable td')
  await until(`location.hash === "#/leads/${expected}"`, 'the lead route')
  assert.equal(await heading(), `Заявка #${expected}`)
  assert.equal(
    await page(`return document.querySelector(".navlink.active")?.textContent.trim()`),
    '📨Заявки',
  )
})

test('every sidebar item opens its section under its title and lights itself alone', async () => {
  // id, label, the title of the screen it opens
  const items = [
    ['dashboard', 'Дашборд', 'Дашборд'],
    ['objects', 'Объекты', 'Объекты'],
    ['leads', 'Заявки', 'Заявки'],
    ['deals', 'Сделки', 'Сделки'],
    ['tasks', 'Задачи', 'Задачи'],
    ['clients', 'Клиенты', 'Клиенты'],
    ['calls', 'Звонки', 'Звонки'],
    ['analytics', 'Аналитика', 'Аналитика'],
    ['team', 'Команда', 'Команда'],
    ['offices', 'Офисы', 'Офисы'],
    ['roles', 'Роли', 'Роли и права'],
    ['feeds', 'Фиды', 'Фиды для площадок'],
    ['settings', 'Настройки', 'Настройки'],
    ['billing', 'Тариф', 'Тариф и оплата'],
  ]
  assert.equal(
    await page(`return document.querySelectorAll("nav.nav .navlink").length`),
    items.length,
  )
  assert.deepEqual(await sidebarFits(), { size: [1200, 800], fits: true })
  for (const [index, [id, label, title]] of items.entries()) {
    await clickOn(`nav.nav .navlink:nth-of-type(${index + 1})`)
    await until(`location.hash === "#/${id}"`, `the route ${id}`)
    const lit = await page(
      `return [...document.querySelectorAll(".navlink.active")].map((b) => b.lastChild.textContent)`,
    )
    assert.deepEqual(lit, [label], id)
    assert.equal(await heading(), title, id)
  }
  await clickOn('.sidebar-foot .navlink:nth-child(2)')
  await until(`location.hash === "#/profile"`, 'the profile route')
  assert.equal(await heading(), 'Профиль')
  await shot('interface-shell.png')
})

test('client mode survives a restart of the program', async () => {
  const clientSwitch = '.sidebar-foot .navlink:first-child'
  assert.equal(await page(`return document.documentElement.dataset.clientview`), 'off')
  await clickOn(clientSwitch)
  await until(`document.documentElement.dataset.clientview === "on"`, 'client mode on')

  await kit.app.restart()
  await until(`document.querySelector(".sidebar")`, 'the application after a restart')
  assert.equal(await page(`return document.documentElement.dataset.clientview`), 'on')
  assert.equal(await page(`return document.querySelector("${clientSwitch} .ic").textContent`), '🙈')
  assert.equal(await page(`return localStorage.getItem("tavrel_clientview")`), 'on')
  assert.deepEqual(await sidebarFits(), { size: [1200, 800], fits: true })

  await clickOn(clientSwitch)
  await until(`document.documentElement.dataset.clientview === "off"`, 'client mode off')
})

test('logout shows the login screen and forgets the stored session', async () => {
  assert.notEqual(await storedSession(), null)
  await clickOn('.sidebar-foot .navlink:last-child')
  await until(`document.querySelector(".login-card")`, 'the login screen')
  assert.equal(await page(`return document.getElementById("email").value`), '')
  assert.equal(await storedSession(), null)
})
