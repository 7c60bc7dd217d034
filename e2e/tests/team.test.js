// The team, offices and roles through the real program against the demo server: a member invited
// and signed in with the password from the notice in a second run of the program; a right taken
// from the member's role and the member refused; the member blocked while signed in and refused
// on the next request and at the next login; offices created, edited and deleted; the viewer
// refused.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { DEMO_ACCOUNTS, useDemoProgram } from '../lib/index.js'

const kit = useDemoProgram()
const { page, until, clickButton, open, choose, rowWith: row, shot, submitLogin, signIn } = kit
const json = (value) => JSON.stringify(value)
// The text of the first `.error`, `.success` or `.notice` line, blanks collapsed as on screen.
const line = (kind, what) =>
  until(`document.querySelector(".${kind}")?.textContent.replace(/\\s+/g, " ").trim()`, what)
// Waits until that line reads `text` (a line may still show the previous action's text).
const says = (kind, text) =>
  until(`document.querySelector(".${kind}")?.textContent.trim() === ${json(text)}`, `"${text}"`)
// Clicks the button `label` of the row that names `text`, once the row is there (after each
// change the list is read again). A click that asks a question holds the page until it is
// answered, so the click has a script of its own.
async function clickInRow(text, label) {
  const button = `[...(${row(text)}?.querySelectorAll("button") ?? [])].find((b) => b.textContent.trim() === ${json(label)} && !b.disabled)`
  await until(button, `${label} in the row of ${text}`)
  await page(`${button}.click()`)
}
// The demo server as the owner sees it, outside the program. One sign-in for the whole file, so
// that the owner's journal shows what was done in the program, not these look-ups.
let ownerToken
async function asOwner(method, path, body) {
  ownerToken ??= fetch(`${kit.app.server.url}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(DEMO_ACCOUNTS.owner),
  }).then((r) => r.json())
  const response = await fetch(kit.app.server.url + path, {
    method,
    headers: {
      authorization: `Bearer ${(await ownerToken).accessToken}`,
      'content-type': 'application/json',
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  return { status: response.status, body: await response.json().catch(() => null) }
}
const memberByEmail = async (email) =>
  (await asOwner('GET', '/api/v1/team/members')).body.find((m) => m.email === email)

const invited = { email: 'novichok@tvrl-demo.ru', password: '' }

test('an invited member gets a password shown once; a change of role and contacts is stored', async () => {
  await signIn(DEMO_ACCOUNTS.owner)
  await open('team', 'Команда')
  await until(row('owner@tvrl-demo.ru'), 'the members')
  await clickButton('+ Пригласить')
  await kit.app.session.type('#invite-email', invited.email)
  await kit.app.session.type('#invite-first', 'Олег')
  await kit.app.session.type('#invite-last', 'Новичков')
  await choose('#invite-role', 'assistant')
  await choose('#invite-office', '2')
  await clickButton('Пригласить', `document.querySelector(".modal")`)
  const notice = await line('notice', 'the credentials notice')
  assert.match(
    notice,
    /^Доступ создан\. Передайте сотруднику \(novichok@tvrl-demo\.ru\): временный пароль \S{12}/,
  )
  invited.password = await page(`return document.querySelectorAll(".notice b")[1].textContent`)
  await until(
    `${row(invited.email)}?.textContent.includes("Приглашён")`,
    'the invited member listed',
  )
  assert.equal(
    await page(`return ${row(invited.email)}.textContent.includes("Офис «Фестивальный»")`),
    true,
  )
  // No secret in an artifact: the screenshots are taken once the password is hidden.
  await clickButton('Скрыть', `document.querySelector(".notice")`)
  await until(`!document.querySelector(".notice")`, 'the notice hidden')
  assert.equal(
    await page(`return document.body.innerText.includes(${json(invited.password)})`),
    false,
  )
  await shot('team.png')

  // A role is changed the moment it is chosen: the member becomes a realtor.
  await choose(`${row(invited.email)}?.querySelector("select")`, 'manager')
  await says('success', 'Роль обновлена')
  assert.equal((await memberByEmail(invited.email)).roleCode, 'manager')

  // Contacts, and the journal of what the owner did.
  await clickInRow(invited.email, 'Изм.')
  await kit.app.session.type('#member-telegram', '@novichok')
  await clickButton('Сохранить')
  await says('success', 'Сохранено')
  const stored = await memberByEmail(invited.email)
  assert.equal(stored.telegram, '@novichok')
  await clickInRow(DEMO_ACCOUNTS.owner.email, 'Изм.')
  await clickButton('Журнал действий')
  const first = await until(
    `document.querySelector('[role="list"] > *')?.textContent`,
    "the owner's journal",
  )
  assert.match(first, /Изменил\s+сотрудника\s+«Олег Новичков»/)
  await shot('team-journal.png')
  await clickButton('Закрыть')
})

test('offices are created, edited and deleted', async () => {
  await open('offices', 'Офисы')
  await until(row('Центральный офис'), 'the offices')
  await clickButton('+ Новый офис')
  await kit.app.session.type('#office-name', 'Офис на Гидрострое')
  await kit.app.session.type('#office-phone', '+7 (861) 200-30-30')
  await clickButton('Сохранить')
  await says('success', 'Сохранено')
  await until(row('Офис на Гидрострое'), 'the new office listed')
  await shot('offices.png')

  await clickInRow('Офис на Гидрострое', 'Изм.')
  await until(
    `document.getElementById("office-name")?.value === "Офис на Гидрострое"`,
    'the office read afresh',
  )
  await kit.app.session.type('#office-name', 'Офис «Гидрострой»')
  await clickButton('Сохранить')
  await until(row('Офис «Гидрострой»'), 'the renamed office')
  const saved = (await asOwner('GET', '/api/v1/offices')).body.find(
    (o) => o.name === 'Офис «Гидрострой»',
  )
  assert.equal(saved.phone, '+7 (861) 200-30-30')

  // An office with staff stays; an empty one goes after the question.
  await clickInRow('Офис «Фестивальный»', '✕')
  assert.equal(await kit.app.session.waitForAlert(), 'Удалить офис «Офис «Фестивальный»»?')
  await kit.app.session.acceptAlert()
  assert.match(
    await line('error', 'the refusal'),
    /^В офисе «Офис «Фестивальный»» числятся сотрудники/,
  )
  await clickInRow('Офис «Гидрострой»', '✕')
  await kit.app.session.waitForAlert()
  await kit.app.session.acceptAlert()
  await says('success', 'Офис удалён')
  await until(`!${row('Офис «Гидрострой»')}`, 'the office gone')
  assert.equal((await asOwner('GET', `/api/v1/offices/${saved.id}`)).status, 404)
})

test("a right taken from a role refuses that role's member at once", async () => {
  await open('roles', 'Роли и права')
  await until(
    `(() => { const b = [...document.querySelectorAll(".card button.navlink")].find((b) => b.textContent.trim().startsWith("Риелтор")); b?.click(); return !!b })()`,
    "the realtor's role",
  )
  const box = `document.querySelector('input[aria-label="Сотрудники: Просмотр"]')`
  await until(`${box}?.checked`, "the realtor's matrix")
  await page(`${box}.click()`)
  await says('success', 'Право обновлено')
  await shot('roles.png')
  const realtor = (await asOwner('GET', '/api/v1/roles')).body.find((r) => r.code === 'manager')
  assert.equal(
    (await asOwner('GET', `/api/v1/roles/${realtor.id}`)).body.permissions['users.view'],
    0,
  )
})

test('the invited member signs in with the password in a second run of the program', async () => {
  await kit.app.restart()
  await until(`document.querySelector(".sidebar")`, 'the stored session')
  await signIn(invited)
  assert.equal((await memberByEmail(invited.email)).status, 'Active')
  // The right the realtor's role lost.
  await open('team', 'Команда')
  assert.match(
    await line('error', 'the refusal'),
    /^Недостаточно прав: нужно право «Сотрудники — Просмотр»/,
  )
})

test('blocking a signed-in member ends the session: the next request and the next login are refused', async () => {
  const member = await memberByEmail(invited.email)
  assert.equal(
    (await asOwner('PATCH', `/api/v1/team/${member.id}/active`, { active: false })).status,
    200,
  )
  await open('offices', 'Офисы')
  assert.equal(await line('error', 'the ended session'), 'не авторизован')
  assert.deepEqual(await kit.app.session.invoke('auth_status'), { fulfilled: false })

  // The login stands over the screen, whose own line still says why; the login's says the rest.
  await submitLogin(invited)
  assert.equal(
    await until(
      `document.querySelector(".login-card .error")?.textContent.trim()`,
      'the login refused',
    ),
    'Нет доступа к приложению. Обратитесь к администратору агентства.',
  )
})

test("the viewer's invitation is refused and the owner unblocks the member", async () => {
  await signIn(DEMO_ACCOUNTS.viewer)
  await open('team', 'Команда')
  await until(row(invited.email), 'the members')
  await clickButton('+ Пригласить')
  await kit.app.session.type('#invite-email', 'chuzhoy@tvrl-demo.ru')
  await clickButton('Пригласить', `document.querySelector(".modal")`)
  assert.match(await line('error', 'the refusal'), /^Недостаточно прав: /)
  assert.equal(
    await page(`return document.getElementById("invite-email")?.value`),
    'chuzhoy@tvrl-demo.ru',
  )
  assert.equal(await memberByEmail('chuzhoy@tvrl-demo.ru'), undefined)

  await clickButton('Отмена')
  await signIn(DEMO_ACCOUNTS.owner)
  await open('team', 'Команда')
  await until(`${row(invited.email)}?.textContent.includes("Заблокирован")`, 'the blocked member')
  await clickInRow(invited.email, 'Разбл.')
  await until(`${row(invited.email)}?.textContent.includes("Активен")`, 'the member unblocked')
  assert.equal((await memberByEmail(invited.email)).status, 'Active')
})
