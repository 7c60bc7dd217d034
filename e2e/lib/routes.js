// The interface's route table, read from its source so that the walks visit every screen the
// shell can show, including ones added later, without a list of their own to keep in step.
import { readFile } from 'node:fs/promises'
import { join } from 'node:path'
import { ROOT } from './paths.js'

const SOURCE = join(ROOT, 'ui/foundation/routes.ts')

// The top-level keys of the object literal assigned to `const <name>`; its values may hold
// objects and lists of their own.
function keysOf(source, name) {
  const start = source.match(new RegExp(`const ${name}\\b[^=]*=\\s*\\{`))
  let body = ''
  if (start) {
    let depth = 1
    let at = start.index + start[0].length
    for (; at < source.length && depth > 0; at++) {
      if (source[at] === '{') depth++
      else if (source[at] === '}') depth--
      if (depth > 0) body += source[at]
    }
  }
  // Nested objects and lists out, innermost first, so only the top level's keys remain.
  const nested = /\{[^{}]*\}|\[[^[\]]*\]/
  while (nested.test(body)) body = body.replace(new RegExp(nested, 'g'), '')
  const keys = [...body.matchAll(/^\s*'?(\w+)'?\s*:/gm)].map((match) => match[1])
  if (keys.length === 0)
    throw new Error(`${SOURCE}: no route table ${name} found; update e2e/lib/routes.js`)
  return keys
}

// Every route the table distinguishes, in its order: plain sections, then for each record
// section its list, `<section>/:id` (the caller puts a record's number in) and the word that
// opens a new record where there is one (objects/new).
export async function routeTable() {
  const source = await readFile(SOURCE, 'utf8')
  const routes = keysOf(source, 'SIMPLE')
  for (const section of keysOf(source, 'WITH_RECORD')) {
    routes.push(section, `${section}/:id`)
    const fresh = source.match(new RegExp(`section === '${section}' && second === '(\\w+)'`))?.[1]
    if (fresh) routes.push(`${section}/${fresh}`)
  }
  return routes
}
