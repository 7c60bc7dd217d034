// A small W3C WebDriver client over fetch, enough to drive the TVRL window through the web view's
// own driver: sessions, elements, clicks, key-modified clicks, scripts, prompts.
import { spawn } from 'node:child_process'
import { readFile } from 'node:fs/promises'
import { freePort, keepStderr, waitFor } from './util.js'

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'

export class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? status}: ${value?.message ?? ''}`)
    this.error = value?.error
  }
}

async function call(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  const payload = await response.json().catch(() => ({}))
  if (!response.ok) throw new WebDriverError(response.status, payload.value)
  return payload.value
}

// The web view's own WebDriver: WebKitWebDriver for WebKitGTK; on Windows the WebView2 runtime's,
// msedgedriver (MSEDGEDRIVER names it where it is not on the PATH), which starts the program with
// the runtime's debugging arguments.
const WINDOWS = process.platform === 'win32'
const DRIVER = WINDOWS ? (process.env.MSEDGEDRIVER ?? 'msedgedriver') : 'WebKitWebDriver'

// What a new session asks for: the program to launch with exactly `args`.
function launchCapabilities(binary, args) {
  return WINDOWS
    ? { browserName: 'webview2', 'ms:edgeOptions': { binary, args } }
    : { 'webkitgtk:browserOptions': { binary, args } }
}

// Starts the driver on a free port; `env` reaches the program it launches (a variable set to
// undefined is removed). `args`: more of the driver's own options.
export async function startDriver(env = {}, args = []) {
  const port = await freePort()
  const merged = Object.fromEntries(
    Object.entries({ ...process.env, ...env }).filter(([, value]) => value !== undefined),
  )
  const child = spawn(DRIVER, [`--port=${port}`, ...args], {
    env: merged,
    stdio: ['ignore', 'ignore', 'pipe'],
  })
  let stderr = ''
  child.stderr.on('data', (chunk) => (stderr += chunk))
  keepStderr(child, 'webdriver')
  const base = `http://127.0.0.1:${port}`
  await waitFor(async () => {
    if (child.exitCode !== null) throw new Error(`${DRIVER} exited: ${stderr}`)
    return (
      (await fetch(`${base}/status`).then(
        (r) => r.ok,
        () => false,
      )) || undefined
    )
  }, `${DRIVER} to listen`)
  return {
    base,
    pid: child.pid,
    /** What the driver and the program it launched (with its web process) wrote to stderr so far. */
    stderr: () => stderr,
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM')
        await new Promise((resolve) => child.once('exit', resolve))
      }
    },
  }
}

export class Session {
  constructor(base, id) {
    this.base = base
    this.id = id
  }

  // Launches `binary` with exactly `args` and attaches to the web view it hands over.
  static async create(driver, binary, args) {
    const value = await call(driver.base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: {
          ...launchCapabilities(binary, args),
          unhandledPromptBehavior: 'ignore',
        },
      },
    })
    return new Session(driver.base, value.sessionId)
  }

  // WebKit ends a WebDriver session with the web process it drove: a second driver attaches to
  // the same running program (`programPid`) through the inspector address the first one gave it.
  // Resolves with that driver and its session.
  static async attachTo(programPid) {
    const environ = await readFile(`/proc/${programPid}/environ`, 'utf8')
    const address = environ
      .split('\0')
      .find((entry) => entry.startsWith('WEBKIT_INSPECTOR_SERVER='))
    if (!address) throw new Error('the program has no inspector address to attach to')
    const driver = await startDriver({}, [`--target=${address.split('=')[1]}`])
    return { driver, session: await Session.attach(driver) }
  }

  // A session with the program the driver was started to attach to (--target) instead of one
  // it launches.
  static async attach(driver) {
    const value = await call(driver.base, 'POST', '/session', {
      capabilities: { alwaysMatch: { unhandledPromptBehavior: 'ignore' } },
    })
    return new Session(driver.base, value.sessionId)
  }

  cmd(method, path, body) {
    return call(this.base, method, `/session/${this.id}${path}`, body)
  }

  // Runs a function body in the page (sync script); `args` arrive as `arguments`.
  execute(script, ...args) {
    return this.cmd('POST', '/execute/sync', { script, args })
  }

  // Awaits a promise in the page and returns what it settled to, as
  // {fulfilled: value} or {rejected: reason, type: typeof reason}.
  settle(expression) {
    return this.cmd('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${expression})).then(
          (value) => done({ fulfilled: value === undefined ? null : value }),
          (reason) => done({ rejected: typeof reason === "string" ? reason : String(reason),
                             type: typeof reason, isError: reason instanceof Error }));`,
      args: [],
    })
  }

  // window.tvrl.invoke through the page, settled.
  invoke(command, args = {}) {
    return this.settle(`window.tvrl.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)})`)
  }

  async find(css) {
    const value = await this.cmd('POST', '/element', { using: 'css selector', value: css })
    return value[ELEMENT]
  }

  async waitForElement(css) {
    return waitFor(() => this.find(css).catch(() => undefined), `element ${css}`)
  }

  click(element) {
    return this.cmd('POST', `/element/${element}/click`, {})
  }

  async clickOn(css) {
    await this.click(await this.waitForElement(css))
  }

  // Replaces the text of the input `css` names by typing `text`.
  async type(css, text) {
    const element = await this.waitForElement(css)
    await this.cmd('POST', `/element/${element}/clear`, {})
    await this.cmd('POST', `/element/${element}/value`, { text })
  }

  // Runs input sources' actions, then releases whatever they left pressed.
  async perform(actions) {
    await this.cmd('POST', '/actions', { actions })
    await this.cmd('DELETE', '/actions')
  }

  // A primary-button click on an element with modifier keys held ("\uE00A" Alt, "\uE009" Control).
  async clickWith(element, keys) {
    const origin = { [ELEMENT]: element }
    await this.perform([
      {
        type: 'key',
        id: 'keyboard',
        actions: [
          ...keys.map((value) => ({ type: 'keyDown', value })),
          { type: 'pause', duration: 0 },
          { type: 'pause', duration: 0 },
          { type: 'pause', duration: 0 },
          ...keys.map((value) => ({ type: 'keyUp', value })),
        ],
      },
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pause', duration: 0 },
          { type: 'pointerMove', origin, x: 0, y: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ])
  }

  // Presses keys, one after another, on whatever has the focus ("\uE007" Enter, "\uE00C"
  // Escape, "\uE004" Tab).
  async press(...keys) {
    await this.perform([
      {
        type: 'key',
        id: 'keyboard',
        actions: keys.flatMap((value) => [
          { type: 'keyDown', value },
          { type: 'keyUp', value },
        ]),
      },
    ])
  }

  // Presses keys together, as a shortcut is typed: ("\uE009", "k") is Ctrl+K.
  async chord(...keys) {
    await this.perform([
      {
        type: 'key',
        id: 'keyboard',
        actions: [
          ...keys.map((value) => ({ type: 'keyDown', value })),
          ...keys.toReversed().map((value) => ({ type: 'keyUp', value })),
        ],
      },
    ])
  }

  // Moves the mouse to a point of the viewport (away from anything with a hover look).
  async pointTo(x, y) {
    await this.perform([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', origin: 'viewport', x, y }],
      },
    ])
  }

  url() {
    return this.cmd('GET', '/url')
  }

  refresh() {
    return this.cmd('POST', '/refresh', {})
  }

  alertText() {
    return this.cmd('GET', '/alert/text')
  }

  async waitForAlert() {
    return waitFor(() => this.alertText().catch(() => undefined), 'a prompt to open')
  }

  dismissAlert() {
    return this.cmd('POST', '/alert/dismiss', {})
  }

  acceptAlert() {
    return this.cmd('POST', '/alert/accept', {})
  }

  async quit() {
    await call(this.base, 'DELETE', `/session/${this.id}`).catch(() => {})
  }
}
