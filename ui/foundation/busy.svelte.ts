// Per-row busy marks for actions that run on one row of a list (a publication box, a block
// button, a checkout). A row with a request running ignores further clicks, and a mark is cleared
// only by the request that set it, never by another row's answer.
import { SvelteSet } from 'svelte/reactivity'

export class BusyMarks<K = number | string> {
  #running = new SvelteSet<K>()

  has(key: K): boolean {
    return this.#running.has(key)
  }

  get any(): boolean {
    return this.#running.size > 0
  }

  /** Runs `action` for the row unless the row is busy; undefined when the click was ignored. */
  async run<R>(key: K, action: () => Promise<R>): Promise<R | undefined> {
    if (this.#running.has(key)) return undefined
    this.#running.add(key)
    try {
      return await action()
    } finally {
      this.#running.delete(key)
    }
  }
}
