// The staff directory: who can be shown or picked as a manager, executor or office head. A
// failure only costs the names, so it never reaches the screen.
import { ApiFacade } from './bridge'
import { EMPTY } from './format'

export interface StaffMember {
  id: number
  name: string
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
