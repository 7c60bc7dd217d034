import '@testing-library/jest-dom/vitest'

// jsdom lays nothing out, so nothing ever resizes: an observer that is never called.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
}
