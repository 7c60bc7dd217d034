// One value a screen loads from the server (a record, a dashboard, a settings page): loading,
// error and data, where only the latest request's answer is kept.
import { errorText } from './invoke'
import { LatestOnly } from './latest'

export class RecordLoader<T> {
  data: T = $state() as T
  loading = $state(true)
  error = $state('')
  #fetch: () => Promise<T>
  #latest = new LatestOnly()

  /** `empty` stands for the data until the first answer (and for a null answer, via `fetch`). */
  constructor(fetch: () => Promise<T>, empty: T) {
    this.#fetch = fetch
    this.data = empty
  }

  /** True when this request's answer was stored; false on failure or when a newer one overtook it. */
  async load(): Promise<boolean> {
    const ticket = this.#latest.next()
    this.loading = true
    this.error = ''
    try {
      const value = await this.#fetch()
      if (!this.#latest.isLatest(ticket)) return false
      this.data = value
      return true
    } catch (e) {
      if (this.#latest.isLatest(ticket)) this.error = errorText(e)
      return false
    } finally {
      if (this.#latest.isLatest(ticket)) this.loading = false
    }
  }
}
