// The interface's route table, read from its source so that the walks visit every screen the
// shell can show, including ones added later, without a list of their own to keep in step.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { ROOT } from "./paths.js";

const SOURCE = join(ROOT, "ui/foundation/routes.ts");

// The keys of the object literal assigned to `const <name>`.
function keysOf(source, name) {
  const body = source.match(new RegExp(`const ${name}\\b[^=]*=\\s*\\{([^}]*)\\}`))?.[1];
  const keys = [...(body ?? "").matchAll(/^\s*'?(\w+)'?\s*:/gm)].map((match) => match[1]);
  if (keys.length === 0) throw new Error(`${SOURCE}: no route table ${name} found; update e2e/lib/routes.js`);
  return keys;
}

// Every route the table distinguishes, in its order: plain sections, then for each record
// section its list, `<section>/:id` (the caller puts a record's number in) and the word that
// opens a new record where there is one (objects/new).
export async function routeTable() {
  const source = await readFile(SOURCE, "utf8");
  const routes = keysOf(source, "SIMPLE");
  for (const section of keysOf(source, "WITH_RECORD")) {
    routes.push(section, `${section}/:id`);
    const fresh = source.match(new RegExp(`section === '${section}' && second === '(\\w+)'`))?.[1];
    if (fresh) routes.push(`${section}/${fresh}`);
  }
  return routes;
}
