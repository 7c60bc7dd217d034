// Two walks over every route of the interface's route table (and a record of each kind), in
// normal and in client mode, against the demo server seeded with --hostile (every text it returns
// is a probe: markup, script and data URLs, bidi overrides, invisible characters, 5,000-character
// words; docs/demo.md): nothing the server sends runs or widens the window, and axe finds no
// serious or critical violation. Screens that are still
// placeholders are walked like the others, so each screen joins the walks the day it lands.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdir } from 'node:fs/promises'
import { join } from 'node:path'
import { THEME_COLOURS, axeFindings, injectAxe } from '../lib/axe.js'
import { routeTable } from '../lib/routes.js'
import { ARTIFACTS, DEMO_ACCOUNTS, clearStoredSession, launch, waitFor } from '../lib/index.js'

let app
let walked
const page = (script, ...args) => app.session.execute(script, ...args)
const until = (script, what) => waitFor(() => page(`return (${script}) || undefined`), what)

before(async () => {
  await clearStoredSession()
  await mkdir(ARTIFACTS, { recursive: true })
  app = await launch({ server: 'demo', demo: { flags: ['--hostile'] } })
  walked = walk()
  walked.catch(() => {}) // the tests report it
})
after(async () => {
  await app?.close()
  await clearStoredSession()
})

// Records every dialog and window the page asks for instead of showing it; `__walkGuard` going
// missing means the page was loaded anew.
const GUARD = `window.__walkGuard = true;
  window.__walkCalls = [];
  for (const name of ["alert", "confirm", "prompt", "print", "open"]) {
    window[name] = (...args) => { window.__walkCalls.push(name + "(" + String(args[0] ?? "") + ")"); return null; };
  }`

// A record section's first record as the server lists it, or 1 while it has no list endpoint.
async function recordRoute(route) {
  const section = route.split('/')[0]
  const { status, body } = await app.server.ask(`/api/v1/${section}?page=1&pageSize=1`)
  return route.replace(':id', String((status === 200 && body?.items?.[0]?.id) || 1))
}

// Shows a route and waits until its screen is drawn: a title bar that was not there before and
// no spinner left in the main area.
async function show(route) {
  const moved = await page(
    `if (location.hash === "#/" + arguments[0]) return false;
    document.querySelectorAll(".main .topbar").forEach((bar) => (bar.__walkSeen = true));
    location.hash = "#/" + arguments[0];
    return true;`,
    route,
  )
  await until(
    `[...document.querySelectorAll(".main .topbar")].some((bar) => ${moved} ? !bar.__walkSeen : true)
      && !document.querySelector(".main .spinner")`,
    `the screen ${route}`,
  )
  // Two frames, so that the window shows it too when the screenshot is taken.
  await app.session.settle(
    'new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)))',
  )
}

// What shows that something the server sent was run, or made the page wider than the window.
// The probes set __probeRan when they run; one that sits in an attribute that could run it later
// (an event handler, a link, a source) is found before anyone clicks.
async function hostileFindings(openerCallsBefore) {
  const found = []
  const state = await page(`const main = document.querySelector(".main");
    const live = /^(on.*|href|src|srcset|srcdoc|action|formaction|data|xlink:href|style)$/i;
    const armed = [];
    for (const element of document.querySelectorAll("*")) {
      for (const { name, value } of element.attributes) {
        if (live.test(name) && value.includes("__probeRan")) armed.push(element.tagName.toLowerCase() + "[" + name + "]");
      }
    }
    return {
      ran: window.__probeRan !== undefined, armed,
      guard: window.__walkGuard === true, calls: window.__walkCalls?.splice(0) ?? [], url: location.href,
      page: [document.documentElement.scrollWidth, window.innerWidth],
      main: main ? [main.scrollWidth, main.clientWidth] : [0, 0],
    };`)
  if (state.ran) found.push('a probe ran')
  if (state.armed.length) found.push(`probes sit where they could run: ${state.armed.join(', ')}`)
  if (!state.guard) found.push('the page was loaded anew')
  if (state.calls.length) found.push(`the page asked for ${state.calls.join(', ')}`)
  if (!state.url.startsWith('tvrl://app/')) found.push(`the window left the app for ${state.url}`)
  if (state.page[0] > state.page[1])
    found.push(`the page is ${state.page[0]} px wide in a ${state.page[1]} px window`)
  if (state.main[0] > state.main[1])
    found.push(`the main area scrolls sideways: ${state.main[0]} px in ${state.main[1]} px`)
  const prompt = await app.session.alertText().then(
    (text) => text,
    () => null,
  )
  if (prompt !== null) {
    found.push(`a dialog opened: ${prompt}`)
    await app.session.dismissAlert()
  }
  const calls = await app.openerCalls()
  if (calls.length > openerCallsBefore)
    found.push(`the opener got ${JSON.stringify(calls.slice(openerCallsBefore))}`)
  return found
}

// Both walks in one pass, done once for the two tests below.
async function walk() {
  const started = Date.now()
  const screens = []
  let openerCalls = 0
  const visit = async (name, mode) => {
    await app.screenshot(join(ARTIFACTS, `walk-${mode}-${name.replaceAll('/', '-')}.png`))
    const hostile = await hostileFindings(openerCalls)
    openerCalls = (await app.openerCalls()).length
    screens.push({ name, mode, hostile, ...(await axeFindings(app.session, THEME_COLOURS)) })
  }

  await until(`document.querySelector(".login-card")`, 'the login screen')
  await page(GUARD)
  await injectAxe(app.session)
  await visit('login', 'normal')
  await app.session.type('#email', DEMO_ACCOUNTS.owner.email)
  await app.session.type('#pwd', DEMO_ACCOUNTS.owner.password)
  await app.session.clickOn('.login-card button[type=submit]')
  await until(`document.querySelector(".sidebar")`, 'the application')
  // A click leaves the mouse where screens draw rows; a hovered row is not what is measured.
  await app.session.pointTo(0, 0)

  const routes = await Promise.all(
    (await routeTable()).map((route) => (route.includes(':id') ? recordRoute(route) : route)),
  )
  const clientSwitch = '.sidebar-foot .navlink:first-child'
  try {
    for (const mode of ['normal', 'client']) {
      if (mode === 'client') {
        await app.session.clickOn(clientSwitch)
        await app.session.pointTo(0, 0)
        await until(`document.documentElement.dataset.clientview === "on"`, 'client mode on')
      }
      for (const route of routes) {
        await show(route)
        await visit(route, mode)
      }
    }
  } finally {
    if ((await page('return document.documentElement.dataset.clientview')) === 'on')
      await app.session.clickOn(clientSwitch)
  }
  return { screens, seconds: (Date.now() - started) / 1000 }
}

test('nothing the server sends runs, leaves the app or widens the window, on any screen', async (t) => {
  const { screens, seconds } = await walked
  t.diagnostic(`${screens.length} screens walked in ${seconds.toFixed(1)} s`)
  const found = screens.flatMap(({ name, mode, hostile }) =>
    hostile.map((what) => `${mode} ${name}: ${what}`),
  )
  assert.deepEqual(found, [])
})

test('axe finds no serious or critical violation on any screen', async (t) => {
  const { screens } = await walked
  const exempt = new Map()
  for (const { exempt: each } of screens)
    for (const e of each) exempt.set(`${e.theme} ${e.fg} on ${e.bg}`, e.ratio)
  for (const [pair, ratio] of exempt)
    t.diagnostic(`contrast left to the theme: ${pair}, ${ratio}:1`)
  const found = screens.flatMap(({ name, mode, violations }) =>
    violations.map(
      (v) =>
        `${mode} ${name}: ${v.rule} (${v.impact}) ${v.target} ${v.fg ? `${v.fg} on ${v.bg} ${v.ratio}:1 ` : ''}${v.html}`,
    ),
  )
  assert.deepEqual(found, [])
})
