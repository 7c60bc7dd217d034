// Input the server has not taken yet. Every screen or dialog that holds some registers a check
// for as long as it is shown; every way out of it (a route change, "Выйти", closing the window)
// asks `mayLeave` first.

export const LEAVE_QUESTION = 'Есть несохранённые изменения. Уйти без сохранения?'

/** What the host dispatches (cancelable) when the user closes the window; a page that keeps it
 *  open cancels the event and closes the window itself once the user agrees. */
export const CLOSE_REQUEST_EVENT = 'tvrl-close-request'

/** What the host dispatches (cancelable) before it ends the page's process of a client left idle
 *  and loads the page again on the same route; a page with anything to lose cancels it. */
export const RECYCLE_REQUEST_EVENT = 'tvrl-recycle-request'

// eslint-disable-next-line svelte/prefer-svelte-reactivity -- read on demand, never rendered
const holders = new Set<() => boolean>()

/** Registers `changed` for the life of the calling component (call it while the component is created). */
export function holdEdits(changed: () => boolean): void {
  $effect(() => {
    holders.add(changed)
    return () => void holders.delete(changed)
  })
}

export function hasUnsavedEdits(): boolean {
  for (const changed of holders) if (changed()) return true
  return false
}

/** True when leaving may go on: nothing would be lost, or the user agreed to lose it. */
export function mayLeave(): boolean {
  return !hasUnsavedEdits() || confirm(LEAVE_QUESTION)
}

/**
 * A form's values against what the server holds. Changed means different from the last load or
 * successful save, so a field typed into and then put back by hand is not a change.
 */
export class Draft<T> {
  #read: () => T
  #saved = $state('')

  /** `read` gives the values the form would send; call while the screen is created. */
  constructor(read: () => T) {
    this.#read = read
    this.#saved = this.snapshot()
    holdEdits(() => this.changed)
  }

  get changed(): boolean {
    return this.snapshot() !== this.#saved
  }

  /** The values as they are now, to hand to `settle` once the request that sent them succeeds. */
  snapshot(): string {
    // An empty field reads "" once typed into and emptied, where the server's value was null.
    return JSON.stringify(this.#read(), (_key, value: unknown) => value ?? '')
  }

  /**
   * Puts in values the server holds (`apply` assigns them). They are no edit of the user's, so
   * they are settled at once, unless the user has changed something already: that still counts.
   */
  fill(apply: () => void): void {
    const clean = !this.changed
    apply()
    if (clean) this.settle()
  }

  /** The server now holds `sent` (the values of a load, or of a save that succeeded). */
  settle(sent: string = this.snapshot()): void {
    this.#saved = sent
  }
}
