// A client left open all week: the program ends its grown web process while nobody looks and loads
// the page again. The user finds the same screen, still signed in, client mode as it was; a page
// with something to lose keeps its process.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { setTimeout as sleep } from 'node:timers/promises'
import { DEMO_ACCOUNTS, useDemoProgram, waitFor } from '../lib/index.js'

const kit = useDemoProgram()
const { page, until, open, signIn } = kit

// Marks the document now shown, so that a new one is told from it.
const mark = () => page('window.tvrlBeforeRecycle = true')
const sameDocument = () => page('return window.tvrlBeforeRecycle === true')

test('after a recycle the route, the session and client mode are as before, in a new web process', async () => {
  await signIn(DEMO_ACCOUNTS.manager)
  await kit.app.session.clickOn('.sidebar-foot .navlink:first-child')
  await until(`document.documentElement.dataset.clientview === "on"`, 'client mode on')
  const lead = (await kit.serverSays('/api/v1/leads?page=1&pageSize=1', DEMO_ACCOUNTS.manager))
    .items[0]
  await open(`leads/${lead.id}`, `Заявка #${lead.id}`)
  const [before] = await kit.app.webProcesses()
  await mark()

  // The host looks at memory only once the page has settled (a few seconds after its load), so
  // the request is repeated until the old process is gone.
  await waitFor(async () => {
    if (!(await kit.app.webProcesses()).includes(before)) return true
    await kit.app.recycle()
    await sleep(500)
  }, 'the old web process to end')
  await kit.app.reattach()
  assert.equal(await sameDocument(), false)
  await until(
    `document.querySelector(".topbar h1")?.textContent === "Заявка #${lead.id}"`,
    'the lead again',
  )
  assert.equal(await page('return location.hash'), `#/leads/${lead.id}`)
  assert.equal(
    await page(
      "return !!document.querySelector('.sidebar') && !document.querySelector('.login-card')",
    ),
    true,
  )
  assert.equal(await page('return document.documentElement.dataset.clientview'), 'on')
  assert.deepEqual(await kit.app.session.invoke('auth_status'), {
    fulfilled: true,
  })
  const after = await kit.app.webProcesses()
  assert.ok(
    after.length > 0 && !after.includes(before),
    `web process ${before} replaced by ${after}`,
  )

  await kit.app.session.clickOn('.sidebar-foot .navlink:first-child')
  await until(`document.documentElement.dataset.clientview === "off"`, 'client mode off')
})

// What a page may hold that a reload would lose; the dialog first, since leaving the edit asks.
const KEEPERS = [
  {
    what: 'a dialog open',
    route: 'tasks',
    title: 'Задачи',
    arrange: async () => {
      await kit.clickButton('+ Новая задача')
      await until(`document.querySelector(".modal")`, 'the dialog')
    },
  },
  {
    what: 'an unsaved edit',
    route: 'objects/new',
    title: 'Новый объект',
    arrange: () => kit.app.session.type('#title', 'Дача у реки'),
  },
]

for (const { what, route, title, arrange } of KEEPERS) {
  test(`a page with ${what} keeps its process`, async () => {
    await open(route, title)
    await arrange()
    const before = await kit.app.webProcesses()
    await mark()
    // Past the host's settling time after a load, so that only the page's answer can keep it.
    await sleep(3500)
    await kit.app.recycle()
    // The page answers at once; a recycle would have ended this document well within this time.
    await sleep(2000)
    assert.equal(await sameDocument(), true)
    assert.deepEqual(await kit.app.webProcesses(), before)
  })
}
