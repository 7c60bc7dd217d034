// Value formatters shared by every screen. Numbers and dates follow the ru-RU rules of Intl.

/** The mark shown for every missing value. */
export const EMPTY = '—'

export function formatPhone(text: string | null | undefined): string {
  let digits = (text ?? '').replace(/\D/g, '')
  if (digits.startsWith('8')) digits = '7' + digits.slice(1)
  if (digits.startsWith('7')) digits = digits.slice(1)
  const n = digits.slice(0, 10)
  if (!n) return ''
  let out = '+7 (' + n.slice(0, 3)
  if (n.length >= 3) out += ')'
  if (n.length > 3) out += ' ' + n.slice(3, 6)
  if (n.length > 6) out += '-' + n.slice(6, 8)
  if (n.length > 8) out += '-' + n.slice(8, 10)
  return out
}

/** Made on first use: building an Intl formatter loads its locale data, which the login screen
 *  never needs, so start-up does not pay for it. */
function lazy<T>(make: () => T): () => T {
  let value: T | undefined
  return () => (value ??= make())
}

// Some engines leave four-digit numbers ungrouped under ru-RU; the interface groups every number.
const numberFormat = lazy(
  () => new Intl.NumberFormat('ru-RU', { maximumFractionDigits: 3, useGrouping: 'always' }),
)

export function formatNumber(value: number | null | undefined): string {
  if (value == null || Number.isNaN(value)) return EMPTY
  return numberFormat().format(value)
}

export function formatMoney(value: number | null | undefined): string {
  if (value == null || Number.isNaN(value)) return EMPTY
  return numberFormat().format(value) + ' \u20bd'
}

const dateFormat = lazy(
  () => new Intl.DateTimeFormat('ru-RU', { day: '2-digit', month: '2-digit', year: 'numeric' }),
)

const timeFormat = lazy(
  () => new Intl.DateTimeFormat('ru-RU', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }),
)

// Made once for the whole program, like the others: a formatter holds engine memory that its
// garbage collector does not see, so one made per shown card piles up while the window stays open.
const secondsFormat = lazy(
  () =>
    new Intl.DateTimeFormat('ru-RU', {
      day: '2-digit',
      month: '2-digit',
      year: 'numeric',
      hour: '2-digit',
      minute: '2-digit',
      second: '2-digit',
    }),
)

function parseDate(text: string | null | undefined): Date | null {
  if (!text) return null
  const date = new Date(text)
  return Number.isNaN(date.getTime()) ? null : date
}

export function formatDate(text: string | null | undefined): string {
  const date = parseDate(text)
  return date ? dateFormat().format(date) : EMPTY
}

export function formatDateTime(text: string | null | undefined): string {
  const date = parseDate(text)
  return date ? dateFormat().format(date) + ', ' + timeFormat().format(date) : EMPTY
}

/** A moment to the second, as comments show it: "05.01.2024, 09:07:05". */
export function formatDateTimeSeconds(text: string | null | undefined): string {
  const date = parseDate(text)
  return date ? secondsFormat().format(date) : EMPTY
}
