// The demo CRM server with its sample agency, on a free loopback port and a fresh data folder.
import { spawn } from 'node:child_process'
import { existsSync } from 'node:fs'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { DEMO_SERVER } from './paths.js'
import { keepStderr, waitFor } from './util.js'

// docs/demo.md lists the sample accounts; all share this password.
export const DEMO_ACCOUNTS = {
  owner: { email: 'owner@tvrl-demo.ru', password: 'demo12345' },
  manager: { email: 'manager@tvrl-demo.ru', password: 'demo12345' },
  viewer: { email: 'viewer@tvrl-demo.ru', password: 'demo12345' },
  mobile: { email: 'mobile@tvrl-demo.ru', password: 'demo12345' },
}

// What the server answers `account` (the owner unless given) for `method` `path` with a JSON
// `body` (none for GET): {status, body}.
async function request(url, method, path, account, body) {
  const login = await fetch(`${url}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(account),
  }).then((r) => r.json())
  const response = await fetch(url + path, {
    method,
    headers: { authorization: `Bearer ${login.accessToken}`, 'content-type': 'application/json' },
    body: method === 'GET' ? undefined : JSON.stringify(body ?? {}),
  })
  return { status: response.status, body: await response.json().catch(() => null) }
}

// A test that asks for the demo server runs against it or fails: it never runs against a
// stand-in that lacks the sample agency.
// `flags`: further command-line options, e.g. ["--hostile"] (docs/demo.md).
export async function startDemoServer({ seed = 1, accessTtl, flags = [] } = {}) {
  if (!existsSync(DEMO_SERVER)) {
    throw new Error(`${DEMO_SERVER} is missing: build the dev preset (it builds the demo server)`)
  }
  const dataDir = await mkdtemp(join(tmpdir(), 'tvrl-demo-'))
  const args = ['--port', '0', '--data-dir', dataDir, '--seed', String(seed)]
  if (accessTtl !== undefined) args.push('--access-ttl', String(accessTtl))
  args.push(...flags)
  const child = spawn(DEMO_SERVER, args, { stdio: ['ignore', 'pipe', 'pipe'] })
  let output = ''
  child.stdout.on('data', (chunk) => (output += chunk))
  child.stderr.on('data', (chunk) => (output += chunk))
  keepStderr(child, 'demo-server')
  const port = await waitFor(
    () => {
      if (child.exitCode !== null) throw new Error(`the demo server exited: ${output}`)
      return output.match(/http:\/\/127\.0\.0\.1:(\d+)/)?.[1]
    },
    'the demo server to listen',
    120000,
  )
  return {
    url: `http://127.0.0.1:${port}`,
    account: DEMO_ACCOUNTS.owner,
    ask: (path, account = DEMO_ACCOUNTS.owner) =>
      request(`http://127.0.0.1:${port}`, 'GET', path, account),
    send: (method, path, account = DEMO_ACCOUNTS.owner, body = {}) =>
      request(`http://127.0.0.1:${port}`, method, path, account, body),
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM')
        await new Promise((resolve) => child.once('exit', resolve))
      }
      await rm(dataDir, { recursive: true, force: true })
    },
  }
}
