// The records of the team screen, as GET /api/v1/team/members, /team/roles and /team/<id>/activity
// send them.
import type { Labels } from '../../foundation/vocab'

export interface TeamMember {
  id: number
  displayName: string
  firstName: string | null
  lastName: string | null
  email: string
  phone: string | null
  telegram: string | null
  whatsApp: string | null
  instagram: string | null
  adminComment: string | null
  roleCode: string
  roleName: string | null
  officeId: number | null
  officeName: string | null
  isOfficeHead: boolean | null
  status: string
  lastLoginAt: string | null
  isOwner: boolean
  isMe: boolean
}

export interface RoleOption {
  code: string
  name: string
}

export interface MemberActivity {
  action: string
  entityType: string | null
  title: string | null
  details: string | null
  occurredAt: string
}

/** An office as the office selects use it. */
export interface OfficeOption {
  id: number
  name: string
}

export const MemberStatusLabels: Labels = {
  Active: 'Активен',
  Invited: 'Приглашён',
  Suspended: 'Заблокирован',
}

/** The form's office choice as the requests send it: the id as a number, or null for "—". */
export function officeIdOrNull(chosen: string): number | null {
  return chosen === '' ? null : Number(chosen)
}
