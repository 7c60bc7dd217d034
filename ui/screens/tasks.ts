// The task record and the deadline's two forms: the local date-and-time of the form's field and
// the UTC instant on the wire.

export interface Task {
  id: number
  title: string
  description: string | null
  priority: string
  status: string
  dueAt: string | null
  assignedToUserId: number | null
  relatedObjectId?: number | null
}

const pad = (value: number) => String(value).padStart(2, '0')

/** "2024-03-05T09:30" in local time for a stored instant; empty when there is none. */
export function localDateTimeOf(instant: string | null | undefined): string {
  if (!instant) return ''
  const date = new Date(instant)
  if (Number.isNaN(date.getTime())) return ''
  return (
    `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
    `T${pad(date.getHours())}:${pad(date.getMinutes())}`
  )
}

/**
 * The instant of a local date-and-time in UTC with milliseconds ("2024-03-05T06:30:00.000Z" for
 * 09:30 at UTC+3); null for an empty field, undefined for a text that is no date.
 */
export function instantOf(local: string): string | null | undefined {
  if (local === '') return null
  if (!/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}$/.test(local)) return undefined
  const date = new Date(local)
  return Number.isNaN(date.getTime()) ? undefined : date.toISOString()
}
