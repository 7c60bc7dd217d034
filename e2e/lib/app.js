// Starting the real TVRL executable under WebDriver, with its own loopback server, and the
// checks around it (opener calls, the stored session). Tests of any screen build on launch().
import { execFile, spawn } from 'node:child_process'
import { existsSync } from 'node:fs'
import { appendFile, mkdtemp, readFile, readdir, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { pathToFileURL } from 'node:url'
import { promisify } from 'node:util'
import { startDemoServer } from './demo-server.js'
import { BINARY, CLOSE_REQUEST, DRAG_SOURCE } from './paths.js'
import { startScriptedServer } from './scripted-server.js'
import { waitFor } from './util.js'
import { Session, startDriver } from './webdriver.js'

const run = promisify(execFile)

const APP_ID = 'ru.tavrel.desktop'

// Activates one of the program's actions over the session bus, as the notification server (or a
// test-only caller) does; `parameter` is its GVariant text, "[]" for none.
function activate(action, parameter) {
  const object = '/' + APP_ID.replaceAll('.', '/')
  return run('gdbus', [
    'call',
    '--session',
    '--dest',
    APP_ID,
    '--object-path',
    object,
    '--method',
    'org.gtk.Actions.Activate',
    action,
    parameter,
    '{}',
  ])
}
const CREDENTIAL = ['service', APP_ID, 'account', 'tokens']

// The secret stored in the Secret Service, or null when there is none.
export async function storedSession() {
  try {
    const { stdout } = await run('secret-tool', ['lookup', ...CREDENTIAL])
    return stdout === '' ? null : stdout
  } catch {
    return null
  }
}

export async function clearStoredSession() {
  await run('secret-tool', ['clear', ...CREDENTIAL]).catch(() => {})
}

// Starts a server, WebKitWebDriver and the program with --automation. `server`: "scripted"
// (default), "demo" (the demo server with its sample agency, started with the options `demo`;
// missing, it fails the launch), or your own object with `url`, `account` and `stop()`.
export async function launch({ server = 'scripted', demo = {} } = {}) {
  if (!process.env.DISPLAY && !process.env.WAYLAND_DISPLAY) {
    throw new Error('no display: run the end-to-end tests inside scripts/desktop-session')
  }
  if (!existsSync(BINARY)) throw new Error(`${BINARY} is missing: build the dev preset first`)
  const starts = { demo: () => startDemoServer(demo), scripted: startScriptedServer }
  if (typeof server !== 'object' && !Object.hasOwn(starts, server))
    throw new Error(`no server "${server}"`)
  const backend = typeof server === 'object' ? server : await starts[server]()
  const scratch = await mkdtemp(join(tmpdir(), 'tvrl-e2e-'))
  const openerLog = join(scratch, 'opener.jsonl')
  const dialogAnswers = join(scratch, 'dialog-answers.jsonl')
  const notificationLog = join(scratch, 'notifications.jsonl')
  const driver = await startDriver({
    TVRL_API_BASE_URL: backend.url,
    TVRL_OPENER_LOG: openerLog,
    TVRL_DIALOG_ANSWERS: dialogAnswers,
    TVRL_NOTIFICATION_LOG: notificationLog,
  })
  const attachedDrivers = []
  const app = {
    server: backend,
    driver,
    session: null,
    // Opens the program (again): a fresh process on the same keyring.
    async start() {
      app.session = await Session.create(driver, BINARY, ['--automation'])
      await waitFor(
        () =>
          app.session.execute(
            "return document.readyState === 'complete' && !!window.tvrl || undefined",
          ),
        'the start page',
      )
      return app.session
    },
    // Closes the program and waits until it has ended: it runs in one instance per session, so
    // a start while the old one still winds down would hand over to it.
    async quit() {
      const running = await app.programs()
      // A driver ends the program it launched with its session; one that attached only lets go,
      // so its session closes the window first.
      if (attachedDrivers.length > 0) await app.session?.cmd('DELETE', '/window').catch(() => {})
      await app.session?.quit()
      app.session = null
      await waitFor(
        async () =>
          (await app.programs()).some((pid) => running.includes(pid)) ? undefined : true,
        'the program to end',
      )
    },
    async restart() {
      await app.quit()
      return app.start()
    },
    // Process ids of the programs WebKitWebDriver is running now.
    async programs() {
      const ids = (await readdir('/proc')).filter((name) => /^\d+$/.test(name))
      const running = []
      for (const id of ids) {
        const stat = await readFile(`/proc/${id}/stat`, 'utf8').catch(() => '')
        // After ")": the state (Z once it has ended, before it is reaped), then the parent.
        const [state, parent] = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
        if (Number(parent) === driver.pid && state !== 'Z') running.push(Number(id))
      }
      return running
    },
    // Opener calls recorded by the program instead of starting a browser.
    async openerCalls() {
      const text = await readFile(openerLog, 'utf8').catch(() => '')
      return text
        .split('\n')
        .filter(Boolean)
        .map((line) => JSON.parse(line))
    },
    async waitForOpenerCall(target) {
      return waitFor(
        async () => (await app.openerCalls()).find((call) => call.target === target),
        `the opener to get ${target}`,
      )
    },
    // Desktop notifications recorded by the program instead of being shown: {title, body, route}.
    async notifications() {
      const text = await readFile(notificationLog, 'utf8').catch(() => '')
      return text
        .split('\n')
        .filter(Boolean)
        .map((line) => JSON.parse(line))
    },
    // Clicks a notification the way the notification server does: it activates the program's
    // "open-route" action over the session bus with the notification's route.
    async clickNotification(route) {
      await activate('open-route', `[<${JSON.stringify(route)}>]`)
    },
    // Queues what the next native file dialogs return, one answer per dialog, in order: a path
    // (open or save), a list of paths (open with several files), or null (cancelled). A dialog
    // with nothing queued is cancelled. The host treats these exactly as the dialog's choice.
    async answerDialogs(...answers) {
      await appendFile(
        dialogAnswers,
        answers.map((answer) => JSON.stringify(answer) + '\n').join(''),
      )
    },
    // Drops files on the window as a file manager would: `paths` as a text/uri-list at the
    // point (x, y) of the page. The program's test-only "drop" action takes the same way as a
    // real drop; WebDriver cannot drag files in from outside the page.
    async dropFiles(paths, x, y) {
      const uris = paths.map((path) => pathToFileURL(path).href + '\r\n').join('')
      const payload = `(${JSON.stringify(uris)}, ${Number(x).toFixed(1)}, ${Number(y).toFixed(1)})`
      await activate('drop', `[<${payload}>]`)
    },
    // Asks the program to end its web process and load the page again now, as it does on its own
    // after minutes of idle time once the process has grown; the page and the bridge still decide.
    async recycle() {
      await activate('recycle', '[]')
    },
    // After a recycle: WebKit ended the WebDriver session with the web process it drove.
    async reattach() {
      const [program] = await app.programs()
      const attached = await Session.attachTo(program)
      attachedDrivers.push(attached.driver)
      app.session = attached.session
      await waitFor(
        () =>
          app.session.execute(
            "return document.readyState === 'complete' && !!window.tvrl || undefined",
          ),
        'the page after the recycle',
      )
      return app.session
    },
    // The process ids of the program's web processes (one, save for a moment while a new one
    // takes over).
    async webProcesses() {
      const found = []
      const visit = async (pid) => {
        const tasks = await readdir(`/proc/${pid}/task`).catch(() => [])
        for (const task of tasks) {
          const children = await readFile(`/proc/${pid}/task/${task}/children`, 'utf8').catch(
            () => '',
          )
          for (const child of children.split(' ').filter(Boolean).map(Number)) {
            const name = (await readFile(`/proc/${child}/comm`, 'utf8').catch(() => '')).trim()
            if (name.startsWith('WebKitWebProces')) found.push(child)
            await visit(child)
          }
        }
      }
      for (const program of await app.programs()) await visit(program)
      return found
    },
    // Where the page's (0, 0) is on the screen: the real pointer is moved over the window and
    // the page tells where it saw it.
    async viewOrigin() {
      const { x, y, width, height } = await app.session.cmd('GET', '/window/rect')
      await app.session.execute(`window.tvrlPointerSeen = null;
        addEventListener("mousemove", (e) => { window.tvrlPointerSeen = [e.screenX - e.clientX, e.screenY - e.clientY] }, { once: true })`)
      const middle = [Math.round(x + width / 2), Math.round(y + height / 2)]
      await run('xdotool', ['mousemove', String(middle[0] + 1), String(middle[1] + 1)])
      await run('xdotool', ['mousemove', ...middle.map(String)])
      return waitFor(
        () => app.session.execute('return window.tvrlPointerSeen'),
        'the pointer over the page',
      )
    },
    // Drags files in as a user does from a file manager: a stand-in file manager window
    // (tvrl-drag-source) offers `paths`, the real pointer presses on it, moves onto the point
    // (x, y) of the page and, once the page has seen the files dragged over that point (and
    // `whileOver` has run), lets go. Resolves with whether the drop was taken.
    dragFiles(paths, x, y, whileOver) {
      return app.dragFrom(
        paths.map((path) => pathToFileURL(path).href),
        x,
        y,
        whileOver,
      )
    },
    // The same with a piece of text another program offers (a selected address, say).
    dragText(text, x, y, whileOver) {
      return app.dragFrom(['--text', text], x, y, whileOver)
    },
    // `offer`: what tvrl-drag-source offers, as its arguments after the window's position.
    async dragFrom(offer, x, y, whileOver = async () => {}) {
      const xdo = (...args) =>
        run(
          'xdotool',
          args.map((arg) => String(typeof arg === 'number' ? Math.round(arg) : arg)),
        )
      const [left, top] = await app.viewOrigin()
      await app.session.execute(`window.tvrlDraggedAt = null;
        window.tvrlDragSeen ??= addEventListener("dragover", (e) => { window.tvrlDraggedAt = [e.clientX, e.clientY] }, true) ?? true`)
      const { stdout: screen } = await run('xdotool', ['getdisplaygeometry'])
      const [screenWidth, screenHeight] = screen.trim().split(' ').map(Number)
      const from = [screenWidth - 60, screenHeight - 60]
      const source = spawn(DRAG_SOURCE, [String(from[0] - 48), String(from[1] - 48), ...offer], {
        stdio: ['ignore', 'pipe', 'inherit'],
      })
      let said = ''
      source.stdout.on('data', (chunk) => (said += chunk))
      const ended = new Promise((resolve) => source.on('exit', resolve))
      let pressed = false
      try {
        await waitFor(() => (said.includes('ready') ? true : undefined), "the drag source's window")
        await xdo('mousemove', ...from)
        await xdo('mousedown', 1)
        pressed = true
        // Past the toolkit's drag threshold, then onto the page.
        await xdo('mousemove', from[0] - 20, from[1] - 20)
        // The page hears of the drag from the second position over it on (a pointer held still
        // says nothing more), so the pointer keeps moving by a pixel until the page has seen it.
        let nudge = 0
        await waitFor(async () => {
          nudge = 1 - nudge
          await xdo('mousemove', left + x + nudge, top + y)
          return app.session.execute(
            `const at = window.tvrlDraggedAt;
            return at && Math.abs(at[0] - arguments[0]) <= 1 && Math.abs(at[1] - arguments[1]) <= 1 || null`,
            x,
            y,
          )
        }, 'the drag over that point of the page')
        await whileOver()
        await xdo('mouseup', 1)
        pressed = false
        await waitFor(() => (said.includes('end') ? true : undefined), 'the end of the drag')
        return { taken: !said.includes('failed') }
      } finally {
        if (pressed) await xdo('mouseup', 1)
        source.kill()
        await ended
      }
    },
    // Closes the window as its "×" does (the program's own close, which asks the page first);
    // resolves once the message is sent, not when the window is gone.
    async requestClose() {
      const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--class', '^TVRL$'])
      const windows = stdout.split('\n').filter(Boolean)
      if (windows.length !== 1) throw new Error(`expected one TVRL window, found ${windows.length}`)
      await run(CLOSE_REQUEST, [windows[0]])
    },
    // The whole display as a PNG (the window and any native dialog over it). WebKit's own
    // snapshot does not answer while compositing is off, so this asks the X server.
    async screenshot(file) {
      await run('import', ['-window', 'root', file])
      return readFile(file)
    },
    async close() {
      await app.quit()
      for (const attached of attachedDrivers.splice(0)) await attached.stop()
      await driver.stop()
      if (backend !== server) await backend.stop()
      await rm(scratch, { recursive: true, force: true })
    },
  }
  await app.start()
  return app
}
