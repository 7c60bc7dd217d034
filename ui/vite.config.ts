import { defineConfig } from 'vitest/config'
import { svelte } from '@sveltejs/vite-plugin-svelte'
import { svelteTesting } from '@testing-library/svelte/vite'

// The host embeds whatever the build writes: the start page, the foundation's script, one script
// per screen (loaded when its route is first entered), one stylesheet and the two logos. Chunks
// come from memory, so no preload hints or polyfill are emitted.
// Date tests run in Moscow time: in UTC a date read as UTC and one read as local time look the
// same, and the tests could not tell them apart. Workers inherit this.
process.env.TZ = 'Europe/Moscow'

export default defineConfig({
  plugins: [svelte(), svelteTesting()],
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    cssCodeSplit: false,
    modulePreload: false,
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./vitest.setup.ts'],
    include: ['foundation/**/*.test.ts', 'screens/**/*.test.ts'],
    // Room for the waits above on a busy machine; a test that passes is not slowed by it.
    testTimeout: 15000,
  },
})
