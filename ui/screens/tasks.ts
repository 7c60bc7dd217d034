// The task record and the deadline's two forms: the local date-and-time of the form's field and
// the UTC instant on the wire.
import { readDateTime, writeDateTime } from '../foundation/dateTime'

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

/** The deadline field's text ("05.03.2024 09:30", local time) for a stored instant; empty when there is none. */
export function localDateTimeOf(instant: string | null | undefined): string {
  if (!instant) return ''
  const date = new Date(instant)
  return Number.isNaN(date.getTime()) ? '' : writeDateTime(date)
}

/**
 * The instant of the field's local date-and-time in UTC with milliseconds ("2024-03-05T06:30:00.000Z"
 * for 09:30 at UTC+3); null for an empty field, undefined for a text that is no date.
 */
export function instantOf(local: string): string | null | undefined {
  const date = readDateTime(local)
  return date ? date.toISOString() : date
}
