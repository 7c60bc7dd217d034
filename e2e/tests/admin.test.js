// Agency settings, the profile and billing through the real program against the demo server:
// an API key issued, used and revoked; the profile edited and a photo uploaded through the native
// dialog; a plan paid on the demo payment page; and the viewer refused.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { DEMO_ACCOUNTS, useDemoProgram, waitFor } from '../lib/index.js'

const kit = useDemoProgram({ scratch: 'tvrl-admin-' })
const { page, until, clickButton, open, rowWith, shot, serverSays, signIn } = kit

test('an API key is shown once, opens the external API and stops working when revoked', async () => {
  await signIn(DEMO_ACCOUNTS.owner)
  await open('settings', 'Настройки')
  await until(`document.getElementById("agency-name")?.value`, "the agency's details")
  await clickButton('Интеграции и API')
  await kit.app.session.type('input[placeholder^="Описание"]', 'Сайт-визитка')
  await clickButton('+ Создать ключ')
  const key = await until(`document.querySelector(".notice b")?.textContent`, 'the issued key')
  assert.match(key, /^tvrl_/)
  const external = (k) =>
    fetch(`${kit.app.server.url}/api/v1/external/objects?pageSize=1`, {
      headers: { 'x-api-key': k },
    }).then((r) => r.status)
  assert.equal(await external(key), 200)

  const row = rowWith(key.slice(0, 12))
  await until(`${row}?.textContent.includes("Сайт-визитка")`, 'the new key in the list')
  await page(`${row}.querySelector("button").click()`)
  assert.equal(await kit.app.session.waitForAlert(), 'Отозвать ключ?')
  await kit.app.session.acceptAlert()
  await until(`${row}?.textContent.includes("отозван")`, 'the key revoked')
  assert.equal(await external(key), 401)
  // The full key stays on the screen only until another is issued or the screen is left.
  await open('dashboard', 'Дашборд')
  await open('settings', 'Настройки')
  await clickButton('Интеграции и API')
  await until(`document.querySelector("tbody tr")`, 'the key list')
  assert.equal(
    await page(`return document.body.textContent.includes(${JSON.stringify(key)})`),
    false,
  )
})

test('the profile saves what was typed and takes a new photo through the dialog', async () => {
  await open('profile', 'Профиль')
  await kit.app.session.type('#profile-job', 'Директор агентства')
  await clickButton('Сохранить')
  await until(
    `document.querySelector(".success")?.textContent === "Профиль сохранён"`,
    'the profile saved',
  )
  assert.equal((await serverSays('/api/v1/profile')).jobTitle, 'Директор агентства')

  const photo = join(kit.scratch, 'портрет.jpg')
  await promisify(execFile)('convert', ['-size', '640x480', 'gradient:#2f6bff-#f7c948', photo])
  await kit.app.answerDialogs(photo)
  const before = (await serverSays('/api/v1/profile')).avatarUrl
  await clickButton('Изменить фото')
  await until(
    `document.querySelector(".success")?.textContent === "Фото обновлено"`,
    'the photo changed',
  )
  const after = (await serverSays('/api/v1/profile')).avatarUrl
  assert.notEqual(after, before)
  assert.equal(
    await page(`return document.querySelector("img.avatar")?.getAttribute("src")`),
    after,
  )
  assert.equal(
    await page(`return document.getElementById("profile-job").value`),
    'Директор агентства',
  )
  await shot('admin-profile.png')
})

test('a checkout opens the payment page; paid there, the new plan shows after a reload', async () => {
  await open('billing', 'Тариф и оплата')
  const current = (await serverSays('/api/v1/billing/subscription')).planCode
  const other = (await serverSays('/api/v1/billing/plans')).find((p) => p.code !== current)
  await until(`document.querySelectorAll(".grid .card").length === 3`, 'the plans')
  await page(
    `[...document.querySelectorAll(".grid .card")].find((c) => c.firstElementChild.textContent === ${JSON.stringify(other.name)}).querySelector("button").click()`,
  )
  const call = await waitFor(
    async () => (await kit.app.openerCalls()).find((c) => c.operation === 'open_url'),
    'the payment page handed to the browser',
  )
  const url = call.target
  assert.match(url, new RegExp(`^${kit.app.server.url}/pay/[\\w-]+$`))
  // The opener hears of the page before the page hears back from it.
  await until(
    `document.querySelector(".success")?.textContent === "Открыта страница оплаты в браузере."`,
    "the opened page's line",
  )
  await shot('admin-billing.png')

  const paid = await fetch(url, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: 'action=pay',
  })
  assert.equal(paid.status, 200)
  await open('dashboard', 'Дашборд')
  await open('billing', 'Тариф и оплата')
  await until(
    `[...document.querySelectorAll(".grid .card")].find((c) => c.firstElementChild.textContent === ${JSON.stringify(other.name)})?.querySelector("button")?.textContent.trim() === "Текущий тариф"`,
    'the new plan as the current one',
  )
})

test("the viewer's change of the agency's details is refused", async () => {
  await signIn(DEMO_ACCOUNTS.viewer)
  await open('settings', 'Настройки')
  await until(`document.getElementById("agency-name")?.value`, "the agency's details")
  await kit.app.session.type('#agency-legal', 'ООО «Чужое»')
  await clickButton('Сохранить')
  const refusal = await until(`document.querySelector(".error")?.textContent`, 'the refusal')
  assert.match(refusal, /^Недостаточно прав: /)
  assert.equal(await page(`return document.getElementById("agency-legal").value`), 'ООО «Чужое»')
  assert.notEqual((await serverSays('/api/v1/settings/agency')).legalName, 'ООО «Чужое»')
})
