import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

export const ROOT = resolve(fileURLToPath(import.meta.url), '../../..')
// The dev build's executables; TVRL_BINARY and TVRL_DEMO_SERVER point at another build's (the
// benchmarks use their own preset).
export const BINARY =
  process.env.TVRL_BINARY ??
  (process.platform === 'win32'
    ? join(ROOT, 'build/windows/desktop/tvrl.exe')
    : join(ROOT, 'build/dev/desktop/tvrl'))
export const DEMO_SERVER =
  process.env.TVRL_DEMO_SERVER ?? join(ROOT, 'build/dev/demo-server/tvrl-demo-server')
export const ARTIFACTS = join(ROOT, 'e2e/artifacts')
// The stand-in file manager the drag and drop tests drag files from.
export const DRAG_SOURCE =
  process.env.TVRL_DRAG_SOURCE ?? join(ROOT, 'build/dev/desktop/tests/tvrl-drag-source')
// What a window manager sends for a window's "×", sent by hand (the tests run without one).
export const CLOSE_REQUEST =
  process.env.TVRL_CLOSE_REQUEST ?? join(ROOT, 'build/dev/desktop/tests/tvrl-close-request')
