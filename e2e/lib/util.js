import { createWriteStream } from 'node:fs'
import { createServer } from 'node:net'
import { join } from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'

// With TVRL_STDERR_DIR set, what `child` writes to stderr is also kept in a file there:
// scripts/host-asan-e2e looks for sanitizer reports in them.
export function keepStderr(child, name) {
  const dir = process.env.TVRL_STDERR_DIR
  if (dir) child.stderr.pipe(createWriteStream(join(dir, `${name}.${child.pid}`)))
}

export async function freePort() {
  const server = createServer()
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const { port } = server.address()
  await new Promise((resolve) => server.close(resolve))
  return port
}

// Polls `probe` until it returns something other than undefined or null (WebDriver turns a
// script's undefined into null); gives up after `limitMs`
// (a stuck program, not a speed check).
export async function waitFor(probe, what, limitMs = 30000) {
  const deadline = Date.now() + limitMs
  let last
  for (;;) {
    try {
      const value = await probe()
      if (value !== undefined && value !== null) return value
    } catch (error) {
      last = error
    }
    if (Date.now() > deadline) {
      throw new Error(`gave up waiting for ${what}${last ? `: ${last.message}` : ''}`)
    }
    await sleep(50)
  }
}
