// Dialogs and the keyboard in the real program against the demo server: Enter opens a row of a
// list, Escape closes a dialog and gives the focus back, a refusal shows inside the open dialog,
// and a foreign phone number typed key by key is stored as typed.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { axeFindings, injectAxe } from '../lib/axe.js'
import { DEMO_ACCOUNTS, useDemoProgram } from '../lib/index.js'

const kit = useDemoProgram()
const { page, until, clickButton, open, shot, serverSays, signIn } = kit
const ENTER = '\uE007'
const ESCAPE = '\uE00C'
const TAB = '\uE004'
const focused = () => page(`const e = document.activeElement; return e.id || e.textContent.trim()`)

test('Enter on a focused row opens its record', async () => {
  await signIn(DEMO_ACCOUNTS.owner)
  await open('leads', 'Заявки')
  await until(`document.querySelector("tbody tr.clickable")`, 'the lead list')
  const first = (await serverSays('/api/v1/leads?page=1&pageSize=1')).items[0]
  // The row comes right after the last filter in the Tab order.
  await page(`document.getElementById("lead-manager-filter").focus()`)
  await kit.app.session.press(TAB)
  assert.equal(
    await page(`return document.activeElement === document.querySelector("tbody tr")`),
    true,
  )
  assert.equal(await page(`return document.activeElement.matches(":focus-visible")`), true)
  await shot('dialogs-focused-row.png')
  await kit.app.session.press(ENTER)
  await until(
    `document.querySelector(".topbar h1")?.textContent === "Заявка #${first.id}"`,
    "the lead's card",
  )
})

test('Escape closes a dialog and the focus goes back to the button that opened it', async () => {
  await open('leads', 'Заявки')
  await page(
    `[...document.querySelectorAll(".topbar button")].find((b) => b.textContent.includes("Новая заявка")).focus()`,
  )
  await kit.app.session.press(ENTER)
  await until(`document.querySelector(".modal")`, 'the dialog')
  assert.equal(await focused(), 'lead-name', 'the first field has the focus')
  await kit.app.session.press(ESCAPE)
  await until(`!document.querySelector(".modal")`, 'the dialog closed')
  assert.equal(await focused(), '+ Новая заявка')
})

test('a refused lead shows its reason inside the open dialog; a foreign number is stored as typed', async () => {
  await open('leads', 'Заявки')
  await clickButton('+ Новая заявка')
  await kit.app.session.type('#lead-name', 'Янина Кравец')
  // WebDriver types one key at a time, each with its own input event, as a user does.
  await kit.app.session.type('#lead-phone', '+375 29 123 45 67')
  assert.equal(
    await page(`return document.getElementById("lead-phone").value`),
    '+375 29 123 45 67',
  )
  await kit.app.session.type('#lead-email', 'не адрес')
  await clickButton('Создать')
  const inside = await until(
    `document.querySelector(".modal .error[role=alert]")?.textContent`,
    'the refusal in the dialog',
  )
  assert.match(inside, /Email/)
  assert.equal(
    await page(`return document.querySelector(".content .error").textContent`),
    inside,
    "the screen's own line",
  )
  await shot('dialogs-refusal.png')
  await injectAxe(kit.app.session)
  assert.deepEqual((await axeFindings(kit.app.session)).violations, [])

  const clientSwitch = '.sidebar-foot .navlink:first-child'
  await page(`document.querySelector("${clientSwitch}").click()`)
  await until(`document.documentElement.dataset.clientview === "on"`, 'client mode on')
  await shot('dialogs-refusal-client.png')
  await page(`document.querySelector("${clientSwitch}").click()`)
  await until(`document.documentElement.dataset.clientview === "off"`, 'client mode off')

  // Mending the field takes the repeated refusal away; the screen's line stays until the retry.
  await kit.app.session.type('#lead-email', 'yanina@example.ru')
  await until(`!document.querySelector(".modal .error")`, 'the refusal gone from the dialog')
  assert.equal(await page(`return document.querySelector(".content .error")?.textContent`), inside)
  await clickButton('Создать')
  await until(
    `document.querySelector(".success")?.textContent === "Заявка создана"`,
    'the lead created',
  )
  const stored = (await serverSays('/api/v1/leads?page=1&pageSize=5')).items.find(
    (l) => l.contactName === 'Янина Кравец',
  )
  assert.equal(stored.phone, '+375 29 123 45 67')
})
