// Dates and times as a Russian user types and reads them (ДД.ММ.ГГГГ ЧЧ:ММ), whatever language
// the operating system speaks: the engine's own date controls follow the system's locale.

export const DATE_TIME_FORM = 'ДД.ММ.ГГГГ ЧЧ:ММ'

const pad = (value: number) => String(value).padStart(2, '0')

/** "05.03.2024 09:30" for a moment, in local time. */
export function writeDateTime(date: Date): string {
  return (
    `${pad(date.getDate())}.${pad(date.getMonth() + 1)}.${date.getFullYear()} ` +
    `${pad(date.getHours())}:${pad(date.getMinutes())}`
  )
}

/**
 * The local moment a typed text names: "5.3.2024 9:30", "05.03.2024 09:30" or the twelve digits
 * alone. Null for an empty text, undefined for one that names no moment (half typed, 31.02).
 */
export function readDateTime(text: string): Date | null | undefined {
  const typed = text.trim()
  if (typed === '') return null
  const match =
    /^(\d{1,2})\.(\d{1,2})\.(\d{4})[\s,]+(\d{1,2}):(\d{2})$/.exec(typed) ??
    /^(\d{2})(\d{2})(\d{4})(\d{2})(\d{2})$/.exec(typed)
  if (!match) return undefined
  const [day, month, year, hour, minute] = match.slice(1).map(Number) as [
    number,
    number,
    number,
    number,
    number,
  ]
  if (hour > 23 || minute > 59) return undefined
  const date = new Date(year, month - 1, day, hour, minute)
  // The engine rolls 31.02 over into March; a date that does not come back as typed is no date.
  if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day)
    return undefined
  return date
}

/** The days of a month's calendar page, Monday first; null for the blanks before the 1st. */
export function monthPage(year: number, month: number): (Date | null)[][] {
  const first = new Date(year, month, 1)
  const blanks = (first.getDay() + 6) % 7
  const days = new Date(year, month + 1, 0).getDate()
  const cells: (Date | null)[] = [
    ...Array.from({ length: blanks }, () => null),
    ...Array.from({ length: days }, (_, i) => new Date(year, month, i + 1)),
  ]
  const weeks: (Date | null)[][] = []
  for (let start = 0; start < cells.length; start += 7) weeks.push(cells.slice(start, start + 7))
  return weeks
}
