// The interface's and the end-to-end tests' lint rules: the recommended sets of ESLint,
// typescript-eslint and eslint-plugin-svelte. `npm run lint` runs it from the repository root, so
// that one configuration serves ui/ and e2e/ alike.
import js from '@eslint/js'
import svelte from 'eslint-plugin-svelte'
import globals from 'globals'
import ts from 'typescript-eslint'
import svelteConfig from './svelte.config.js'

export default ts.config(
  { ignores: ['**/node_modules/', '**/dist/', 'build/', 'e2e/artifacts/'] },
  js.configs.recommended,
  ts.configs.recommended,
  svelte.configs.recommended,
  { languageOptions: { globals: { ...globals.browser } } },
  // `{' '}` keeps a space that Svelte would trim at the edge of an {#if} block.
  { rules: { 'svelte/no-useless-mustaches': 'off' } },
  {
    files: ['**/*.svelte', '**/*.svelte.ts'],
    languageOptions: {
      parserOptions: { parser: ts.parser, extraFileExtensions: ['.svelte'], svelteConfig },
    },
  },
  // The end-to-end tests and the build's configuration run in Node.
  { files: ['**/*.js', '**/*.config.ts'], languageOptions: { globals: { ...globals.node } } },
)
