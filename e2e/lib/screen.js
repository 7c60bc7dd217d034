// Probes and actions on the program's page that the screen tests share, and the launch of the
// program against the demo server that most of them start with.
import { mkdir, mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before } from 'node:test'
import { clearStoredSession, launch } from './app.js'
import { DEMO_ACCOUNTS } from './demo-server.js'
import { ARTIFACTS } from './paths.js'
import { waitFor } from './util.js'

const json = JSON.stringify

// `getApp` returns the launched program (tests launch it in before()).
export function screenKit(getApp) {
  const page = (script, ...args) => getApp().session.execute(script, ...args)
  // Waits until the expression is truthy and returns its value.
  const until = (script, what) => waitFor(() => page(`return (${script}) || undefined`), what)
  // Clicks the enabled button whose text is `label`, within `scope` (an expression) or the page.
  const clickButton = (label, scope = 'document') =>
    until(
      `(() => { const b = [...${scope}.querySelectorAll("button")].find((b) => b.textContent.trim() === ${json(label)} && !b.disabled); b?.click(); return !!b })()`,
      `the button "${label}"`,
    )
  const open = async (route, title) => {
    await page(`location.hash = "#/${route}"`)
    await until(`document.querySelector(".topbar h1")?.textContent === ${json(title)}`, title)
  }
  // The trimmed text of the first element matching `css`, or null.
  const text = (css) =>
    page(`return document.querySelector(${json(css)})?.textContent.trim() ?? null`)
  // An expression for the first table row whose text contains `textInRow`.
  const rowWith = (textInRow) =>
    `[...document.querySelectorAll("tbody tr")].find((r) => r.textContent.includes(${json(textInRow)}))`
  // Chooses an option as a user does, once the select is there and enabled: the value, then the
  // change event. `select` is a CSS selector or, starting with "document" or "[...", an
  // expression that yields the select.
  const choose = (select, value) => {
    const expression = /^(document\b|\[\.\.\.)/.test(select)
      ? select
      : `document.querySelector(${json(select)})`
    return until(
      `(() => { const s = ${expression}; if (!s || s.disabled) return false; s.value = ${json(value)}; s.dispatchEvent(new Event("change", { bubbles: true })); return true })()`,
      `the choice ${value} in ${select}`,
    )
  }
  // A screenshot into e2e/artifacts, with the mouse away from anything with a hover look and
  // the page drawn.
  const shot = async (name) => {
    const app = getApp()
    await app.session.pointTo(0, 0)
    await app.session.settle(
      'new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)))',
    )
    await app.screenshot(join(ARTIFACTS, name))
  }
  // What the server answers `account` (the owner unless given) for GET `path`, beside the
  // program's own requests.
  const serverSays = async (path, account = DEMO_ACCOUNTS.owner) =>
    (await getApp().server.ask(path, account)).body
  // Signs out when signed in, then sends the login form; `signIn` also waits for the application.
  // A login already standing over the screen (the session ended) is used as it is.
  async function submitLogin(account) {
    const { session } = getApp()
    if (
      await page(
        `return !!document.querySelector(".sidebar") && !document.querySelector(".login-card")`,
      )
    ) {
      await session.clickOn('.sidebar-foot .navlink:last-child')
    }
    await session.type('#email', account.email)
    await session.type('#pwd', account.password)
    await session.clickOn('.login-submit')
  }
  async function signIn(account) {
    await submitLogin(account)
    await until(
      `document.querySelector(".sidebar") && !document.querySelector(".login-card")`,
      'the application',
    )
  }
  return {
    page,
    until,
    clickButton,
    open,
    text,
    rowWith,
    choose,
    shot,
    serverSays,
    submitLogin,
    signIn,
  }
}

// One run of the program against a fresh demo server for the whole test file, with no stored
// session before or after it. `scratch`: the prefix of a folder the tests may write files into
// (kit.scratch), removed afterwards. Returns the screen kit with `app`, the launched program.
export function useDemoProgram({ scratch: scratchPrefix } = {}) {
  let app
  let scratch
  before(async () => {
    await clearStoredSession()
    await mkdir(ARTIFACTS, { recursive: true })
    if (scratchPrefix) scratch = await mkdtemp(join(tmpdir(), scratchPrefix))
    app = await launch({ server: 'demo' })
  })
  after(async () => {
    await app?.close()
    await clearStoredSession()
    if (scratch) await rm(scratch, { recursive: true, force: true })
  })
  return Object.defineProperties(
    screenKit(() => app),
    {
      app: { get: () => app, enumerable: true },
      scratch: { get: () => scratch, enumerable: true },
    },
  )
}
