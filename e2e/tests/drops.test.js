// Files dragged in from the file manager, through the real program against the demo server: a
// picture dropped on an object's photo card is uploaded, a file dropped on the comment form goes
// up with the comment, a drop elsewhere does nothing, and a file that was never dropped or chosen
// is refused by the host; once more with the real pointer dragging from a file manager's window.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { DEMO_ACCOUNTS, useDemoProgram } from '../lib/index.js'

const kit = useDemoProgram({ scratch: 'tvrl-drops-' })
const { page, until, open, shot, serverSays, signIn } = kit

// The middle of the first element matching `css`, scrolled into view, in the page's client pixels.
const middleOf = (css) =>
  page(`const e = document.querySelector(${JSON.stringify(css)}); e.scrollIntoView({ block: "center" });
    const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]`)

// Opens the object editor of the `row`-th object in the list; returns its API path.
async function openObject(row) {
  await open('objects', 'Объекты')
  await until(`document.querySelector("tbody tr.clickable")`, 'the objects')
  await page(`document.querySelectorAll("tbody tr.clickable")[${row}].click()`)
  const heading = await until(
    `/^Объект #\\d+$/.test(document.querySelector(".topbar h1")?.textContent) && document.querySelector(".topbar h1").textContent`,
    'an object',
  )
  await until(`document.querySelector("[data-drop-target] h2")`, 'the photo card')
  return `/api/v1/objects/${heading.slice('Объект #'.length)}`
}

test("photos and a comment's file arrive by drag and drop; nothing else is granted", async () => {
  const { app } = kit
  await signIn(DEMO_ACCOUNTS.owner)
  const path = await openObject(0)
  const before = (await serverSays(`${path}/photos`)).length

  const photo = join(kit.scratch, 'вид из окна.jpg')
  await promisify(execFile)('convert', ['-size', '640x480', 'gradient:#ffd27f-#2e5e3a', photo])
  const note = join(kit.scratch, 'договор.txt')
  await writeFile(note, 'Договор аренды\n')
  const never = join(kit.scratch, 'не перетаскивали.jpg')
  await promisify(execFile)('convert', ['-size', '64x48', 'xc:#2f6bff', never])

  // The visible target while files are dragged over it (WebDriver cannot drag files in, so the
  // mark is set as the drag would set it).
  await page(`document.querySelector(".card[data-drop-target]").classList.add("drop-over")`)
  await shot('drops-photo-target.png')
  await page(`document.querySelector(".card[data-drop-target]").classList.remove("drop-over")`)

  // A drop outside every target: no upload, and the view stays on the app.
  await app.dropFiles([photo], ...(await middleOf('.topbar h1')))
  const refused = await page(
    `return window.tvrl.invoke("api_upload", { path: arguments[0], filePath: arguments[1], field: "file" }).then(() => "sent", String)`,
    `${path}/photos`,
    never,
  )
  assert.match(refused, /^отправка файла запрещена/)

  await app.dropFiles([photo], ...(await middleOf('.card[data-drop-target]')))
  await until(`document.querySelectorAll(".photo").length === ${before + 1}`, 'the dropped photo')
  const photos = await serverSays(`${path}/photos`)
  assert.equal(photos.length, before + 1)
  assert.equal(photos.at(-1).fileName, 'вид из окна.jpg')
  assert.match(await page(`return location.href`), /^tvrl:\/\/app\//)

  // One file on the comment form is attached to the next comment.
  await app.dropFiles([note], ...(await middleOf('.comment-form')))
  await until(
    `[...document.querySelectorAll("button")].some((b) => b.textContent === "Файл выбран ✓")`,
    'the attached file',
  )
  await app.session.type('.comment-form textarea', 'Договор во вложении')
  await page(
    `[...document.querySelectorAll("button")].find((b) => b.textContent === "Отправить").click()`,
  )
  await until(
    `[...document.querySelectorAll(".comment-attachment")].some((a) => a.textContent.includes("договор.txt"))`,
    'the comment with its file',
  )
  const comments = await serverSays(`${path}/comments`)
  assert.ok(
    comments.some(
      (comment) =>
        comment.text === 'Договор во вложении' && comment.attachmentFileName === 'договор.txt',
    ),
  )
  await shot('drops-editor.png')

  // The same target in client mode.
  await page(
    `[...document.querySelectorAll("button")].find((b) => b.textContent.includes("Режим клиента")).click()`,
  )
  await until(`document.documentElement.dataset.clientview === "on"`, 'client mode')
  await page(
    `const card = document.querySelector(".card[data-drop-target]"); card.scrollIntoView({ block: "center" }); card.classList.add("drop-over")`,
  )
  await shot('drops-photo-target-client.png')
  await page(`document.querySelector(".card[data-drop-target]").classList.remove("drop-over")`)
  await page(
    `[...document.querySelectorAll("button")].find((b) => b.textContent.includes("Режим клиента")).click()`,
  )
  await until(`document.documentElement.dataset.clientview !== "on"`, 'client mode off')
})

// The same through the toolkit: the real pointer drags the file from a file manager's window, so
// the page sees the drag as WebKit shows it and the host takes the drop itself.
test('a real drag from a file manager window: the photo card lights up and takes it, the title does not; text still drops into a field', async () => {
  const { app } = kit
  await signIn(DEMO_ACCOUNTS.owner)
  const path = await openObject(1)
  const before = (await serverSays(`${path}/photos`)).length
  const photo = join(kit.scratch, 'фасад дома.png')
  await promisify(execFile)('convert', ['-size', '320x240', 'gradient:#cfe3ff-#7a4b2a', photo])

  await app.dragFiles([photo], ...(await middleOf('.topbar h1')))
  assert.match(await page(`return location.href`), /^tvrl:\/\/app\//)

  const drop = await app.dragFiles(
    [photo],
    ...(await middleOf('.card[data-drop-target]')),
    async () => {
      await until(
        `document.querySelector(".card[data-drop-target]").classList.contains("drop-over")`,
        'the lit target',
      )
      await shot('drops-real-drag.png')
    },
  )
  assert.equal(drop.taken, true)
  await until(`document.querySelectorAll(".photo").length === ${before + 1}`, 'the dragged photo')
  const photos = await serverSays(`${path}/photos`)
  assert.deepEqual(
    photos.slice(before).map((p) => p.fileName),
    ['фасад дома.png'],
  )
  assert.equal(
    await page(
      `return document.querySelector(".card[data-drop-target]").classList.contains("drop-over")`,
    ),
    false,
  )

  // Text from another program still lands in a text field: only files are taken from WebKit.
  const [textX, textY] = await middleOf('.comment-form textarea')
  await app.dragText('ул. Гидростроителей, 15', textX, textY)
  await until(
    `document.querySelector(".comment-form textarea").value === "ул. Гидростроителей, 15"`,
    'the dropped text',
  )
})
