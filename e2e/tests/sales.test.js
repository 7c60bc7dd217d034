// Leads, clients, tasks and calls through the real program against the demo server: a lead
// created, worked (status, manager, comment) and seen on the dashboard; a client found by the
// digits of their phone and edited; a task created, moved on and deleted; the call log with a
// recording handed to the browser; and the viewer refused.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { DEMO_ACCOUNTS, useDemoProgram, waitFor } from '../lib/index.js'

const kit = useDemoProgram()
const { page, until, clickButton, open, choose, rowWith, shot, serverSays, signIn } = kit

test('a new lead is worked on its card: status, manager and a comment go into its history', async () => {
  await signIn(DEMO_ACCOUNTS.owner)
  const team = await serverSays('/api/v1/team')
  const me = team.find((m) => m.email === DEMO_ACCOUNTS.owner.email)
  const realtor = team.find((m) => m.email === DEMO_ACCOUNTS.manager.email)
  const newLeads = async () => (await serverSays('/api/v1/dashboard')).kpis.myNewLeads

  await open('leads', 'Заявки')
  await clickButton('+ Новая заявка')
  await kit.app.session.type('#lead-name', 'Алиса Проверкина')
  await kit.app.session.type('#lead-phone', '9185550101')
  await choose('#lead-manager', String(me.id))
  await kit.app.session.type('#lead-message', 'Ищу двушку у парка')
  await clickButton('Создать')
  await until(
    `document.querySelector(".success")?.textContent === "Заявка создана"`,
    'the lead created',
  )
  await until(
    `${rowWith('Алиса Проверкина')}?.textContent.includes("+7 (918) 555-01-01")`,
    "the new lead's row",
  )
  await shot('sales-leads.png')
  const beforeStatus = await newLeads()

  await page(`${rowWith('Алиса Проверкина')}.click()`)
  await until(
    `document.querySelector(".card h2")?.textContent === "Алиса Проверкина"`,
    'the lead card',
  )
  const id = Number(await page(`return location.hash.split("/").pop()`))
  assert.equal(
    await page(`return document.querySelector(".topbar h1").textContent`),
    `Заявка #${id}`,
  )

  await choose('select[aria-label="Статус"]', 'InProgress')
  await until(
    `document.querySelector(".success")?.textContent === "Статус обновлён"`,
    'the status saved',
  )
  await until(
    `document.querySelector(".badge")?.textContent.trim() === "В работе"`,
    'the badge redrawn',
  )
  assert.equal((await serverSays(`/api/v1/leads/${id}`)).status, 'InProgress')
  assert.equal(
    await newLeads(),
    beforeStatus - 1,
    "the dashboard's count of new leads moves with the status",
  )

  await kit.app.session.type(
    'input[placeholder="Добавить комментарий…"]',
    '  Перезвонить в пятницу  ',
  )
  await clickButton('Добавить')
  await until(
    `document.querySelector('input[placeholder="Добавить комментарий…"]').value === ""`,
    'the field emptied',
  )
  await choose('select[aria-label="Менеджер"]', String(realtor.id))
  await until(
    `document.querySelector(".success")?.textContent === "Менеджер назначен"`,
    'the manager changed',
  )
  assert.equal((await serverSays(`/api/v1/leads/${id}`)).assignedManagerId, realtor.id)
  // Newest first, each with its author, as the server keeps them.
  const history = await until(
    `(() => { const lines = [...document.querySelectorAll(".card .muted")].map((e) => e.textContent).filter((t) => t.includes(" · ")); return lines.length >= 4 && lines[0].includes("Назначение") && lines })()`,
    'the history',
  )
  assert.match(history[0], / · Назначение · Ольга Ковалёва$/)
  assert.match(history[1], / · Комментарий · Ольга Ковалёва$/)
  assert.match(history[2], / · Статус · Ольга Ковалёва$/)
  assert.equal(
    await page(`return document.body.textContent.includes("Перезвонить в пятницу")`),
    true,
  )
  await shot('sales-lead-card.png')
})

test('a client is found by the digits of the phone and edited on the card', async () => {
  await open('clients', 'Клиенты')
  await until(`document.querySelector("tbody tr")`, 'the client list')
  await shot('sales-clients.png')
  await kit.app.session.type('input[placeholder="Поиск по имени/телефону…"]', '918 55501')
  await clickButton('Найти')
  await until(
    `document.querySelectorAll("tbody tr").length === 1 && ${rowWith('Алиса Проверкина')}?.textContent.includes("+7 (918) 555-01-01")`,
    'only the client with that number',
  )
  await page(`${rowWith('Алиса Проверкина')}.click()`)
  await until(
    `document.getElementById("client-name")?.value === "Алиса Проверкина"`,
    'the client card',
  )
  const id = Number(await page(`return location.hash.split("/").pop()`))
  await until(`document.querySelectorAll("tbody tr").length === 1`, "the client's lead")

  await kit.app.session.type('#client-name', 'Алиса Проверкина-Новикова')
  await kit.app.session.type('#client-notes', 'Предпочитает WhatsApp')
  await clickButton('Сохранить')
  await until(`document.querySelector(".success")?.textContent === "Сохранено"`, 'the client saved')
  const stored = await serverSays(`/api/v1/clients/${id}`)
  assert.equal(stored.name, 'Алиса Проверкина-Новикова')
  assert.equal(stored.notes, 'Предпочитает WhatsApp')

  // A refused save keeps what was typed.
  await kit.app.session.type('#client-email', 'не адрес')
  await clickButton('Сохранить')
  const refusal = await until(`document.querySelector(".error")?.textContent`, 'the refusal')
  assert.match(refusal, /Email/)
  assert.equal(await page(`return document.getElementById("client-email").value`), 'не адрес')
  await shot('sales-client-card.png')

  // What was refused is still unsaved: leaving asks, and OK leaves it.
  await page(`location.hash = "#/tasks"`)
  assert.equal(
    await kit.app.session.waitForAlert(),
    'Есть несохранённые изменения. Уйти без сохранения?',
  )
  await kit.app.session.acceptAlert()
  await until(`document.querySelector(".topbar h1")?.textContent === "Задачи"`, 'the tasks screen')
})

test('a task is created with a deadline, moved on in the table and deleted', async () => {
  await open('tasks', 'Задачи')
  await until(`document.querySelector("tbody tr")`, 'the task list')
  await clickButton('+ Новая задача')
  await kit.app.session.type('#task-title', 'Подготовить договор задатка')
  // Typed in the Russian form whatever the system's language.
  await kit.app.session.type('#task-due', '05.03.2031 09:30')
  await choose('#task-priority', 'High')
  await clickButton('Сохранить')
  await until(`document.querySelector(".success")?.textContent === "Сохранено"`, 'the task saved')
  const row = rowWith('Подготовить договор задатка')
  await until(`${row}?.textContent.includes("Высокий")`, "the new task's row")
  const offset = await page(`return new Date("2031-03-05T09:30").toISOString()`)
  const task = (await serverSays('/api/v1/tasks?pageSize=100')).items.find(
    (t) => t.title === 'Подготовить договор задатка',
  )
  assert.equal(task.status, 'New')
  assert.equal(
    task.dueAt,
    offset.replace('.000Z', 'Z'),
    'the deadline is stored as the same instant',
  )
  assert.match(await page(`return ${row}.textContent`), /05\.03\.2031,? 09:30/)
  await shot('sales-tasks.png')

  await choose(`${row}.querySelector("select")`, 'Done')
  await waitFor(
    async () =>
      (await serverSays('/api/v1/tasks?pageSize=100')).items.find((t) => t.id === task.id)
        ?.status === 'Done' || undefined,
    'the status stored',
  )
  await until(`${row}?.querySelector("select").value === "Done"`, 'the status shown')

  await page(`${row}.querySelector("button.danger").click()`)
  assert.equal(await kit.app.session.waitForAlert(), 'Удалить задачу?')
  await kit.app.session.acceptAlert()
  await until(`!${row}`, 'the task gone from the table')
  assert.equal(
    (await serverSays('/api/v1/tasks?pageSize=100')).items.some((t) => t.id === task.id),
    false,
  )
})

test('the call log shows the calls; a recording opens as an http address in the browser', async () => {
  await open('calls', 'Звонки')
  await until(`document.querySelectorAll("tbody tr").length === 20`, 'a page of calls')
  assert.match(
    await page(`return document.querySelector(".pager span")?.textContent`),
    /^Стр\. 1 из \d+/,
  )
  const calls = (await serverSays('/api/v1/calls?page=1&pageSize=20')).items
  const recorded = calls.find((c) => c.recordingUrl)
  assert.ok(recorded, 'the first page has a recording')
  assert.match(recorded.recordingUrl, /^http:\/\/127\.0\.0\.1:\d+\/files\/.+\.wav$/)
  const index = calls.indexOf(recorded)
  await page(`document.querySelectorAll("tbody tr")[${index}].querySelector("button").click()`)
  await kit.app.waitForOpenerCall(recorded.recordingUrl)
  // The browser gets the sound without the bearer.
  const audio = await fetch(recorded.recordingUrl)
  assert.equal(audio.status, 200)
  assert.equal(
    Buffer.from(await audio.arrayBuffer())
      .subarray(0, 4)
      .toString(),
    'RIFF',
  )
  await shot('sales-calls.png')

  const linked = calls.find((c) => c.leadId != null)
  await page(`document.querySelector('a[href="#/leads/${linked.leadId}"]').click()`)
  await until(
    `document.querySelector(".topbar h1")?.textContent === "Заявка #${linked.leadId}"`,
    "the call's lead",
  )
})

test("the viewer's status change is refused and the select shows the stored status again", async () => {
  await signIn(DEMO_ACCOUNTS.viewer)
  const lead = (await serverSays('/api/v1/leads?status=New&pageSize=1', DEMO_ACCOUNTS.viewer))
    .items[0]
  await open(`leads/${lead.id}`, `Заявка #${lead.id}`)
  await until(
    `document.querySelector('select[aria-label="Статус"]')?.value === "New"`,
    'the lead card',
  )
  await choose('select[aria-label="Статус"]', 'Won')
  const refusal = await until(`document.querySelector(".error")?.textContent`, 'the refusal')
  assert.match(refusal, /^Недостаточно прав: /)
  await until(
    `document.querySelector('select[aria-label="Статус"]').value === "New"`,
    'the stored status redrawn',
  )
  assert.equal((await serverSays(`/api/v1/leads/${lead.id}`, DEMO_ACCOUNTS.viewer)).status, 'New')
})
