// The staff directory: who can be shown or picked as a manager, executor or office head. A
// failure only costs the names, so it never reaches the screen.
import { ApiFacade } from './bridge'
import { EMPTY } from './format'

export interface StaffMember {
  id: number
  name: string
  /** "Active", "Invited" or "Suspended"; older servers leave it out. */
  status?: string | null
}

export async function loadStaff(): Promise<StaffMember[]> {
  try {
    const answer = await ApiFacade.get<unknown>('/api/v1/team')
    return Array.isArray(answer) ? (answer as StaffMember[]) : []
  } catch {
    return []
  }
}

export function staffName(staff: readonly StaffMember[], id: number | null | undefined): string {
  if (id == null) return EMPTY
  return staff.find((member) => member.id === id)?.name ?? EMPTY
}

/**
 * The members a new assignment may name: the server refuses a blocked one, so blocked members are
 * left out, except the record's current one (`current`), which the select must still show.
 */
export function assignable(
  staff: readonly StaffMember[],
  current: number | string | null | undefined,
): StaffMember[] {
  return staff.filter(
    (member) =>
      member.status !== 'Suspended' || (current != null && String(member.id) === String(current)),
  )
}
