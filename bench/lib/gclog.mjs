// The JavaScript engine's collection log (JSC_logGC=1 in the client's environment), as the web
// process writes it to stderr. A page's heap holds its dead screens until a full collection, and
// under steady use that comes only every few thousand screen changes, so the resident memory
// between two full collections says little; what a full collection leaves is what the page keeps.
//
// A collection is logged as "[GC<vm>: START <who> <size>kb => EdenCollection|FullCollection, …"
// and, later and possibly on another line, "[GC<vm>: … => <size>kb, p=…": the heap before and
// after it. The host's own engine logs too (the message replies), under another VM address.

const START = /GC<(0x[0-9a-f]+)>: START \S+ (\d+)kb => (EdenCollection|FullCollection)/g;
const END = /GC<(0x[0-9a-f]+)>:[^\n]*?=> (\d+)kb, p=/g;

/** Every completed collection in the log, in order: `{ vm, full, beforeKiB, afterKiB }`. */
export function collections(log) {
  const events = [];
  for (const m of log.matchAll(START)) events.push({ at: m.index, vm: m[1], full: m[3] === "FullCollection", beforeKiB: Number(m[2]) });
  for (const m of log.matchAll(END)) events.push({ at: m.index + 1, vm: m[1], afterKiB: Number(m[2]) });
  events.sort((a, b) => a.at - b.at);
  const open = new Map();
  const done = [];
  for (const event of events) {
    if ("beforeKiB" in event) {
      open.set(event.vm, event);
    } else if (open.has(event.vm)) {
      const start = open.get(event.vm);
      open.delete(event.vm);
      done.push({ vm: start.vm, full: start.full, beforeKiB: start.beforeKiB, afterKiB: event.afterKiB });
    }
  }
  return done;
}

/** The full collections of the page's engine: the VM whose heap grew the largest. */
export function pageFullCollections(log) {
  const all = collections(log);
  const largest = new Map();
  for (const c of all) largest.set(c.vm, Math.max(largest.get(c.vm) ?? 0, c.beforeKiB));
  const page = [...largest].sort((a, b) => b[1] - a[1])[0]?.[0];
  return all.filter((c) => c.vm === page && c.full);
}
