import { defineConfig } from 'vitest/config'
import { svelte } from '@sveltejs/vite-plugin-svelte'
import { svelteTesting } from '@testing-library/svelte/vite'

// The host embeds exactly five files (start page, one script, one stylesheet, two logos), so the
// build must never split code, emit a preload polyfill or inline the logos.
export default defineConfig({
  plugins: [svelte(), svelteTesting()],
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    rollupOptions: { output: { inlineDynamicImports: true } },
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./vitest.setup.ts'],
    include: ['foundation/**/*.test.ts', 'screens/**/*.test.ts'],
  },
})
