// Listings through the real program against the demo server: an object created with an address
// suggestion picked by keyboard, edited, given a photo through the native dialog, commented, moved to "Активен",
// published, saved as a PDF through the save dialog and deleted; and the viewer refused.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { readFile } from 'node:fs/promises'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { axeFindings, injectAxe } from '../lib/axe.js'
import { DEMO_ACCOUNTS, useDemoProgram, waitFor } from '../lib/index.js'

const kit = useDemoProgram({ scratch: 'tvrl-listings-' })
const { page, until, clickButton, open, choose, shot, serverSays, signIn } = kit
const success = (text) =>
  until(`document.querySelector(".success")?.textContent === ${JSON.stringify(text)}`, text)
const status = 'select[aria-label="Статус"]'

test('an object goes from creation through photo, comment, status, publication and PDF to deletion', async () => {
  const { session } = kit.app
  await signIn(DEMO_ACCOUNTS.owner)
  await open('objects', 'Объекты')
  await until(`document.querySelectorAll("tbody tr").length === 20`, 'a page of objects')
  await shot('listings-list.png')
  await clickButton('+ Создать объект')
  await until(
    `document.querySelector(".topbar h1")?.textContent === "Новый объект"`,
    "the new object's form",
  )

  await session.type('#title', 'Двушка у Кубанской набережной')
  await session.type('#price', '6900000')
  await session.type('#address', 'Кубанская Набережная 24')
  await until(`document.querySelector('[role="option"]')`, 'address suggestions')
  // Picked with the keyboard: ↓ highlights the first suggestion, which the line names as active.
  await session.press('\uE015')
  const active = await until(
    `document.getElementById("address").getAttribute("aria-activedescendant")`,
    'an active suggestion',
  )
  assert.equal(
    await page(
      `return document.getElementById(arguments[0]).getAttribute("aria-selected")`,
      active,
    ),
    'true',
  )
  await shot('listings-address-suggestions.png')
  await injectAxe(session)
  assert.deepEqual((await axeFindings(session)).violations, [])
  await session.press('\uE007')
  assert.equal(
    await page(`return document.getElementById("address-street").value`),
    'ул. Кубанская Набережная',
  )
  assert.equal(await page(`return document.getElementById("address-house").value`), '24')
  await clickButton('Сохранить')
  const heading = await until(
    `/^Объект #\\d+$/.test(document.querySelector(".topbar h1")?.textContent) && document.querySelector(".topbar h1").textContent`,
    'the created object',
  )
  const id = Number(heading.slice('Объект #'.length))
  const path = `/api/v1/objects/${id}`
  const created = await serverSays(path)
  assert.equal(created.address, 'г. Краснодар, ул. Кубанская Набережная, д. 24')
  assert.equal(created.addressParts.postalCode, '350063')

  // Edited and saved in place.
  await until(
    `document.getElementById("title")?.value === "Двушка у Кубанской набережной"`,
    'the object loaded',
  )
  await page(`document.getElementById("title").value = ""`)
  await session.type('#title', 'Двушка с видом на Кубань')
  await clickButton('Сохранить')
  await success('Сохранено')
  const edited = await serverSays(path)
  assert.equal(edited.title, 'Двушка с видом на Кубань')
  // The parts of the address the editor did not load are kept, not wiped by the save.
  assert.deepEqual(edited.addressParts, created.addressParts)

  // A photo through the native dialog becomes the cover.
  const photo = join(kit.scratch, 'фасад.jpg')
  await promisify(execFile)('convert', ['-size', '800x600', 'gradient:#7fb3ff-#2e5e3a', photo])
  await kit.app.answerDialogs([photo])
  await clickButton('+ Добавить')
  await until(
    `document.querySelector(".photo img")?.complete && document.querySelector(".cover-tag")`,
    'the uploaded photo',
  )
  const photos = await serverSays(`${path}/photos`)
  assert.equal(photos.length, 1)
  assert.equal(photos[0].isCover, true)

  await session.type('textarea[aria-label="Комментарий"]', 'Собственник на связи после 18:00')
  await clickButton('Отправить')
  await until(
    `document.querySelector(".comment-text")?.textContent === "Собственник на связи после 18:00"`,
    'the comment',
  )
  assert.deepEqual(
    (await serverSays(`${path}/comments`)).map((c) => c.text),
    ['Собственник на связи после 18:00'],
  )

  await choose(status, 'Active')
  await success('Статус обновлён')
  assert.equal((await serverSays(path)).status, 'Active')

  await page(
    `[...document.querySelectorAll("label.check")].find((l) => l.textContent.includes("Авито")).click()`,
  )
  await waitFor(
    async () =>
      (await serverSays(`${path}/publication`)).find((p) => p.platform === 'avito').enabled ||
      undefined,
    'Авито switched on',
  )
  await shot('listings-editor.png')

  // The PDF goes to the file chosen in the save dialog and is opened there.
  const pdf = join(kit.scratch, `object-${id}.pdf`)
  await kit.app.answerDialogs(pdf)
  await clickButton('📄 Скачать PDF')
  await kit.app.waitForOpenerCall(pdf)
  assert.equal((await readFile(pdf)).subarray(0, 5).toString(), '%PDF-')
  assert.equal(await page(`return document.querySelector(".error")?.textContent ?? ""`), '')

  // The question holds the page until it is answered, so the click has a script of its own.
  const remove = `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Удалить объект")`
  await until(remove, 'the button to delete the object')
  await page(`${remove}.click()`)
  assert.equal(await session.waitForAlert(), 'Удалить объект?')
  await session.acceptAlert()
  await until(`document.querySelector(".topbar h1")?.textContent === "Объекты"`, 'back on the list')
  assert.equal((await kit.app.server.ask(path)).status, 404)
})

test("the viewer's status change is refused and the select shows the stored status again", async () => {
  await signIn(DEMO_ACCOUNTS.viewer)
  const [first] = (
    await serverSays('/api/v1/objects?status=Active&pageSize=1', DEMO_ACCOUNTS.viewer)
  ).items
  await open(`objects/${first.id}`, `Объект #${first.id}`)
  await until(`document.querySelector('${status}')?.value === "Active"`, "the object's status")
  await choose(status, 'Archived')
  const refusal = await until(`document.querySelector(".error")?.textContent`, 'the refusal')
  assert.match(refusal, /^Недостаточно прав: /)
  await until(`document.querySelector('${status}').value === "Active"`, 'the stored status shown')
  assert.equal((await serverSays(`/api/v1/objects/${first.id}`)).status, 'Active')
})
