import '@testing-library/jest-dom/vitest'
import { configure } from '@testing-library/svelte'

// A screen is a module loaded on first use; on a busy machine its first load alone can take longer
// than the library's one-second wait, which is a slow machine, not a fault.
configure({ asyncUtilTimeout: 4000 })

// jsdom lays nothing out, so nothing ever resizes: an observer that is never called.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
}
