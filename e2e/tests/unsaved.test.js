// Nothing typed is lost unasked in the real program: leaving an edited form asks first, the
// window's own close asks the page, and a session the server ends mid-edit brings the login over
// the form, which the same person finds as they left it.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import {
  clearStoredSession,
  DEMO_ACCOUNTS,
  launch,
  screenKit,
  storedSession,
  waitFor,
} from '../lib/index.js'

const QUESTION = 'Есть несохранённые изменения. Уйти без сохранения?'
const owner = DEMO_ACCOUNTS.owner

let app
// Strict rotation: a refresh token offered twice ends its whole session family at once.
before(async () => {
  await clearStoredSession()
  app = await launch({ server: 'demo', demo: { flags: ['--refresh-grace', '0'] } })
})
after(async () => {
  await app?.close()
  await clearStoredSession()
})

const kit = screenKit(() => app)
const { page, until, clickButton, open, signIn } = kit
const sidebar = (label) =>
  page(
    `[...document.querySelectorAll(".sidebar .navlink")].find((b) => b.textContent.includes(${JSON.stringify(label)})).click()`,
  )
const answer = async (accept) => {
  assert.equal(await app.session.waitForAlert(), QUESTION)
  await (accept ? app.session.acceptAlert() : app.session.dismissAlert())
}

test('leaving the object editor with typed text asks; Cancel keeps it, OK leaves', async () => {
  await signIn(owner)
  await open('objects/new', 'Новый объект')
  await app.session.type('#title', 'Дача у реки')
  await sidebar('Задачи')
  await answer(false)
  assert.equal(await page(`return location.hash`), '#/objects/new')
  assert.equal(await page(`return document.getElementById("title").value`), 'Дача у реки')
  await sidebar('Задачи')
  await answer(true)
  await until(`document.querySelector(".topbar h1")?.textContent === "Задачи"`, 'the task list')
  // Nothing changed: nothing asked.
  await open('objects/new', 'Новый объект')
  await sidebar('Задачи')
  await until(
    `document.querySelector(".topbar h1")?.textContent === "Задачи"`,
    'the task list at once',
  )
})

test("the window's close asks with a changed field, and without one closes at once", async () => {
  await open('profile', 'Профиль')
  const stored =
    (await until(`document.getElementById("profile-job")`, 'the profile')) &&
    (await page(`return document.getElementById("profile-job").value`))
  await app.session.type('#profile-job', 'Старший риелтор')
  await app.requestClose()
  await answer(false)
  assert.deepEqual(await app.programs().then((running) => running.length), 1, 'the window stays')
  assert.equal(await page(`return document.getElementById("profile-job").value`), 'Старший риелтор')

  // Put back by hand: nothing to lose any more.
  await page(
    `const field = document.getElementById("profile-job"); field.value = arguments[0];
    field.dispatchEvent(new Event("input", { bubbles: true }))`,
    stored,
  )
  const running = await app.programs()
  await app.requestClose()
  await waitFor(
    async () => ((await app.programs()).some((pid) => running.includes(pid)) ? undefined : true),
    'the program to end',
  )
  await app.restart()
})

test('a session the server ends mid-edit: the login over the form, the text kept, the save once', async () => {
  await until(`document.querySelector(".sidebar")`, 'the application, still signed in')
  const client = (await app.server.ask('/api/v1/clients?page=1&pageSize=1')).body.items[0]
  await open(`clients/${client.id}`, `Клиент #${client.id}`)
  const note = 'Перезвонить в пятницу после 18:00'
  await app.session.type('#client-notes', note)

  // Someone offers the program's refresh token twice: the server ends every session of it.
  const { refresh } = JSON.parse(await storedSession())
  for (let i = 0; i < 2; i++) {
    await fetch(`${app.server.url}/api/v1/auth/refresh`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ refreshToken: refresh }),
    })
  }
  await clickButton('Сохранить')
  // In sight over the form, with the keyboard in its first field.
  await until(
    `document.elementFromPoint(innerWidth / 2, innerHeight / 2)?.closest('[role="dialog"][aria-label="Вход"]')`,
    'the login over the form',
  )
  assert.equal(await page(`return document.activeElement.id`), 'email')
  assert.equal(await page(`return location.hash`), `#/clients/${client.id}`)
  assert.equal(await page(`return document.getElementById("client-notes").value`), note)
  await kit.shot('unsaved-login-over-form.png')

  await app.session.type('#email', owner.email)
  await app.session.type('#pwd', owner.password)
  await app.session.clickOn('.login-submit')
  await until(`!document.querySelector('[role="dialog"][aria-label="Вход"]')`, 'the form again')
  assert.equal(await page(`return document.getElementById("client-notes").value`), note)
  await clickButton('Сохранить')
  await until(
    `[...document.querySelectorAll(".success")].some((line) => line.textContent.includes("Сохранено"))`,
    'the save',
  )
  assert.equal((await app.server.ask(`/api/v1/clients/${client.id}`)).body.notes, note)
})
