// Requests are never cancelled, so a slow answer can arrive after a newer one. Whoever shows
// answers takes a ticket per request and keeps an answer only while its ticket is the latest.
export class LatestOnly {
  #latest = 0

  /** Starts a request; the ticket stays current until the next call. */
  next(): number {
    return ++this.#latest
  }

  isLatest(ticket: number): boolean {
    return ticket === this.#latest
  }

  /** Makes every answer still on its way stale (a screen that moved on, a record switched away). */
  forget(): void {
    this.#latest++
  }
}
