// What the host does around the interface: the page scripts, the link policy, confirm, the
// sender check of the IPC, and the window itself.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdir } from 'node:fs/promises'
import { join } from 'node:path'
import { ARTIFACTS, launch, waitFor } from '../lib/index.js'

let app
before(async () => {
  app = await launch()
})
after(async () => {
  await app?.close()
})

const ALT = '\uE00A'

// Puts links into the page and returns their element ids.
async function addLinks(links) {
  await app.session.execute(
    `document.querySelectorAll(".probe-link").forEach((a) => a.remove());
     for (const [id, href, target] of arguments[0]) {
       const a = document.createElement("a");
       a.id = id; a.href = href; a.className = "probe-link"; a.textContent = id;
       a.style.cssText = "display:block;position:relative;z-index:9999;padding:4px;background:#fff";
       if (target) a.target = target;
       document.body.prepend(a);
     }`,
    links,
  )
  return Object.fromEntries(
    await Promise.all(links.map(async ([id]) => [id, await app.session.find(`#${id}`)])),
  )
}

test("the window shows the start page of the app's own origin", async () => {
  assert.match(await app.session.url(), /^tvrl:\/\/app\//)
  const title = await app.session.execute('return document.title')
  assert.equal(title, 'TVRL')
  await mkdir(ARTIFACTS, { recursive: true })
  const png = await app.screenshot(join(ARTIFACTS, 'start-page.png'))
  assert.ok(png.length > 1000)
})

test('new-window web links go to the opener and the page stays; Alt and file links do not', async () => {
  const page = await app.session.url()
  const external = 'https://tavrel.ru/objects/12'
  const control = 'https://tavrel.ru/control'
  const links = await addLinks([
    ['alt', external + '?alt', '_blank'],
    ['file', 'file:///etc/hostname', '_blank'],
    ['blank', external, '_blank'],
    ['control', control, '_blank'],
  ])

  await app.session.click(links.blank)
  await app.waitForOpenerCall(external)
  assert.equal(await app.session.url(), page)

  await app.session.execute(`document.getElementById("alt").addEventListener("click",
    (event) => { window.__altClick = event.altKey; });`)
  await app.session.clickWith(links.alt, [ALT])
  assert.equal(await app.session.execute('return window.__altClick'), true)
  await app.session.click(links.file)
  await app.session.click(links.control)
  await app.waitForOpenerCall(control) // handled after the two clicks before it
  const targets = (await app.openerCalls()).map((call) => call.target)
  assert.deepEqual(targets, [external, control])
  assert.equal(await app.session.url(), page)
})

test('javascript:, data:, blob: and file: links neither run nor navigate', async () => {
  const page = await app.session.url()
  const calls = (await app.openerCalls()).length
  const blob = await app.session.execute(
    `return URL.createObjectURL(new Blob(["<script>opener && (opener.__ran = 'blob')</script>"], { type: "text/html" }))`,
  )
  const links = await addLinks([
    ['js', "javascript:window.__ran='javascript'"],
    ['jsBlank', "javascript:window.__ran='javascript in a new window'", '_blank'],
    ['data', "data:text/html,<script>window.__ran='data'</script>"],
    ['blob', blob],
    ['fileHere', 'file:///etc/hostname'],
  ])
  await app.session.execute(`window.__ran = undefined;
    document.getElementById("js").addEventListener("click", (event) => { window.__heard = event.defaultPrevented; });`)
  for (const id of Object.keys(links)) await app.session.click(links[id])
  await app.session.invoke('auth_status')
  assert.equal(await app.session.execute('return window.__ran === undefined'), true)
  // The page still hears the click; it just finds it already refused.
  assert.equal(await app.session.execute('return window.__heard'), true)
  assert.equal(await app.session.url(), page)
  assert.equal((await app.openerCalls()).length, calls)
})

test('a link that would leave the app goes to the system browser instead', async () => {
  const page = await app.session.url()
  const foreign = `${app.server.url}/foreign.html`
  const links = await addLinks([['leave', foreign]])
  await app.session.click(links.leave)
  await app.waitForOpenerCall(foreign)
  // A scripted navigation is not a click: it just does not happen.
  await app.session.execute(`location.href = arguments[0]`, `${app.server.url}/foreign.html?script`)
  await app.session.invoke('auth_status')
  assert.equal(await app.session.url(), page)
  assert.equal((await app.openerCalls()).filter((c) => c.target.includes('?script')).length, 0)
})

test('Cancel in a confirm stops the action that asked', async () => {
  await app.session.execute(`window.__deleted = false;
    setTimeout(() => { if (confirm("Удалить объект?")) window.__deleted = true; window.__asked = true; }, 0);`)
  assert.equal(await app.session.waitForAlert(), 'Удалить объект?')
  await app.session.dismissAlert()
  await waitFor(
    () => app.session.execute('return window.__asked || undefined'),
    'the confirm to return',
  )
  assert.equal(await app.session.execute('return window.__deleted'), false)
})

test('in a test build the file dialogs return the queued answers, then cancel', async () => {
  await app.answerDialogs(['/tmp/a.png', '/tmp/b.jpg'], '/tmp/object-7.pdf')
  const answers = await app.session.settle(`(async () => {
    const open = await window.tvrl.invoke("plugin:dialog|open", { options: { multiple: true, filters: [] } });
    const save = await window.tvrl.invoke("plugin:dialog|save", { options: { defaultPath: "object-7.pdf" } });
    const none = await window.tvrl.invoke("plugin:dialog|open", { options: { multiple: false } });
    return [open, save, none];
  })()`)
  assert.deepEqual(answers, {
    fulfilled: [['/tmp/a.png', '/tmp/b.jpg'], '/tmp/object-7.pdf', null],
  })
})

test('a reload injects the bridge and both page scripts before the interface starts', async () => {
  await app.session.execute(
    "window.__beforeReload = true; window.alert = () => 'replaced by page';",
  )
  await app.session.refresh()
  const state = await waitFor(
    () =>
      // The interface has started once it has put something into #app.
      app.session.execute(`return document.getElementById("app").textContent.trim() !== "" ? {
        fresh: window.__beforeReload === undefined,
        bridge: typeof (window.tvrl && window.tvrl.invoke),
        alert: window.alert.name, alertNative: /\\[native code\\]/.test(String(window.alert)),
        confirm: window.confirm.name, confirmNative: /\\[native code\\]/.test(String(window.confirm)),
        app: document.getElementById("app").textContent,
      } : undefined`),
    'the reloaded page',
  )
  assert.deepEqual(
    { ...state, app: undefined },
    {
      fresh: true,
      bridge: 'function',
      alert: 'alert',
      alertNative: false,
      confirm: 'confirm',
      confirmNative: false,
      app: undefined,
    },
  )
  // The interface found the bridge as it started (the stand-in page and the interface each say
  // so when they do not).
  assert.doesNotMatch(state.app, /Мост к приложению недоступен|вне программы TVRL/)
  // And the link script is there again.
  const links = await addLinks([['again', 'https://tavrel.ru/after-reload', '_blank']])
  await app.session.click(links.again)
  await app.waitForOpenerCall('https://tavrel.ru/after-reload')
})

// Messages are handled in the order they arrive: once a later call of the app's own bridge has
// reached the opener, an earlier refused one would have been there before it.
async function assertRefusedBefore(refused, marker) {
  await app.session.settle(
    `window.tvrl.invoke("plugin:opener|open_url", { url: "https://tavrel.ru/${marker}" })`,
  )
  const targets = (await app.openerCalls()).map((call) => call.target)
  assert.ok(targets.includes(`https://tavrel.ru/${marker}`))
  assert.ok(!targets.includes(refused), `${refused} was opened`)
}

test("a frame without the bridge's token cannot invoke a command", async () => {
  await app.session.execute(`window.__probe = undefined;
    window.addEventListener("message", (event) => { window.__probe = event.data; });
    const frame = document.createElement("iframe");
    frame.sandbox = "allow-scripts";
    frame.srcdoc = \`<script>
      const report = (value) => parent.postMessage(value, "*");
      const handlers = window.webkit && window.webkit.messageHandlers;
      if (window.tvrl) report("bridge present");
      else if (!handlers || !handlers.tvrl) report("no handler");
      else {
        handlers.tvrl.postMessage(JSON.stringify({ id: "frame.1", command: "plugin:opener|open_url",
          args: { url: "https://tavrel.ru/probe-frame" } }));
        report("posted");
      }
    <\\/script>\`;
    document.body.append(frame);`)
  const probe = await waitFor(
    () => app.session.execute('return window.__probe'),
    'the foreign frame',
  )
  assert.equal(probe, 'posted')
  await assertRefusedBefore('https://tavrel.ru/probe-frame', 'after-frame')
})

test("a page of another origin cannot invoke a command, even with the bridge's token", async () => {
  const start = await app.session.url()
  // The token lives in the bridge's closure; it passes through JSON.stringify on every call.
  const token = await app.session.settle(`(() => {
    const stringify = JSON.stringify;
    let seen;
    JSON.stringify = function (value, ...rest) {
      if (value && typeof value.token === "string") seen = value.token;
      return stringify.call(this, value, ...rest);
    };
    return window.tvrl.invoke("auth_status").finally(() => (JSON.stringify = stringify)).then(() => seen);
  })()`)
  assert.match(token.fulfilled, /^[0-9a-f]{32}$/)

  await app.session.cmd('POST', '/url', { url: 'about:blank' })
  assert.equal(await app.session.url(), 'about:blank')
  await app.session.execute(`window.webkit.messageHandlers.tvrl.postMessage(JSON.stringify({
    token: ${JSON.stringify(token.fulfilled)}, id: "blank.1", command: "plugin:opener|open_url",
    args: { url: "https://tavrel.ru/probe-blank" } }))`)

  await app.session.cmd('POST', '/url', { url: start })
  await waitFor(() => app.session.execute('return window.tvrl ? true : undefined'), 'the app again')
  await assertRefusedBefore('https://tavrel.ru/probe-blank', 'after-blank')
})
