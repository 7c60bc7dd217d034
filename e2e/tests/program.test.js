// The program as an installed desktop program: one instance per user session (a second start
// brings the running window to the front and ends), and the window's size and position kept
// across restarts.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile, spawn } from 'node:child_process'
import { rm } from 'node:fs/promises'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { BINARY, launch, waitFor } from '../lib/index.js'

const run = promisify(execFile)
const GEOMETRY = join(process.env.XDG_CONFIG_HOME ?? '', 'ru.tavrel.desktop', 'window.ini')

const xdotool = async (...args) => (await run('xdotool', args)).stdout.trim()
const visibleWindows = async (name) =>
  (await xdotool('search', '--onlyvisible', '--name', name).catch(() => ''))
    .split('\n')
    .filter(Boolean)

let app
before(async () => {
  await rm(GEOMETRY, { force: true })
  app = await launch()
})
after(async () => {
  await app?.close()
  await rm(GEOMETRY, { force: true })
})

test('a second start brings the running window to the front and ends with status 0', async () => {
  // Another program's window in front, holding the focus.
  const other = spawn('xmessage', ['-geometry', '400x200+0+0', 'другое окно'], { stdio: 'ignore' })
  try {
    const otherWindow = await waitFor(
      async () => (await visibleWindows('^xmessage$'))[0],
      'the other window',
    )
    await xdotool('windowraise', otherWindow, 'windowfocus', '--sync', otherWindow)
    assert.equal(await xdotool('getwindowfocus', 'getwindowname'), 'xmessage')
    const programs = await app.programs()

    // execFile rejects unless the exit status is 0; the limit only stops a start that would stay.
    await run(BINARY, [], { timeout: 30000 })

    assert.equal(await xdotool('getwindowfocus', 'getwindowname'), 'TVRL')
    const [window] = await visibleWindows('^TVRL$')
    const stacking = (await run('xwininfo', ['-root', '-children'])).stdout
    // xwininfo lists the top-most window first.
    assert.ok(
      stacking.indexOf(Number(window).toString(16)) <
        stacking.indexOf(Number(otherWindow).toString(16)),
      stacking,
    )
    assert.equal((await visibleWindows('^TVRL$')).length, 1)
    assert.deepEqual(await app.programs(), programs)
    assert.equal((await app.session.cmd('GET', '/window/handles')).length, 1)
    assert.equal(await app.session.execute('return typeof window.tvrl.invoke'), 'function')
  } finally {
    other.kill()
  }
})

test('the window opens at 1200×800 first, then where and as large as it was left', async () => {
  const first = await app.session.cmd('GET', '/window/rect')
  assert.deepEqual([first.width, first.height], [1200, 800])

  const moved = { x: 60, y: 40, width: 1000, height: 700 }
  await app.session.cmd('POST', '/window/rect', moved)
  await waitFor(async () => {
    const now = await app.session.cmd('GET', '/window/rect')
    return now.width === moved.width && now.x === moved.x ? now : undefined
  }, 'the window to move')

  await app.restart()
  assert.deepEqual(await app.session.cmd('GET', '/window/rect'), moved)
})
