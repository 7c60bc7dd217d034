// The state of a paged list screen: filters, page, rows, total, loading and error. Requests are
// never cancelled, so only the latest one may fill the table; the page number moves only with
// the rows it belongs to.
import { ApiFacade } from './bridge'
import { errorText } from './invoke'
import { LatestOnly } from './latest'
import { buildQuery, type QueryValue } from './query'

export const PAGE_SIZE = 20

export function pageCount(total: number, pageSize = PAGE_SIZE): number {
  return Math.max(1, Math.ceil(total / pageSize))
}

/** The answer of every paged list endpoint, with its absent parts filled in. */
export interface PagedResult<T> {
  items: T[]
  total: number
}

export function pagedResult<T>(value: unknown): PagedResult<T> {
  const raw = (value ?? {}) as { items?: T[] | null; total?: number | null }
  return { items: raw.items ?? [], total: raw.total ?? 0 }
}

export type Filters = Record<string, QueryValue>

export class PagedList<T, F extends Filters = Filters> {
  /** Bound to the filter controls; sent with every request, empty ones left out. */
  filters: F = $state() as F
  page = $state(1)
  total = $state(0)
  items: T[] = $state([])
  loading = $state(true)
  error = $state('')
  readonly pageSize: number
  #path: string
  #latest = new LatestOnly()

  constructor(path: string, filters: F, pageSize = PAGE_SIZE) {
    this.#path = path
    this.filters = filters
    this.pageSize = pageSize
  }

  /** Reloads the page shown (after a change, or as the retry of a failed load). */
  load(): Promise<void> {
    return this.#fetch(this.page)
  }

  /** Applies the filters: back to page 1. */
  search(): Promise<void> {
    return this.#fetch(1)
  }

  toPage(page: number): Promise<void> {
    return this.#fetch(page)
  }

  async #fetch(page: number): Promise<void> {
    const ticket = this.#latest.next()
    this.loading = true
    this.error = ''
    try {
      const query = buildQuery({ ...this.filters, page, pageSize: this.pageSize })
      const result = pagedResult<T>(await ApiFacade.get(this.#path + query))
      if (!this.#latest.isLatest(ticket)) return
      // The list shrank under this page (a deletion, another user's work): show the last page
      // that exists rather than an empty table without a pager.
      const last = pageCount(result.total, this.pageSize)
      if (page > last) return this.#fetch(last)
      this.items = result.items
      this.total = result.total
      this.page = page
    } catch (e) {
      if (this.#latest.isLatest(ticket)) this.error = errorText(e)
    } finally {
      if (this.#latest.isLatest(ticket)) this.loading = false
    }
  }
}
