export interface Role {
  id: number
  code: string
  name: string
  isSystem: boolean
  memberCount: number
  /** Only in the single-role answer; a missing key has level 0. */
  permissions?: Record<string, number> | null
}

/** The scale of every permission: none, own records, the office's, all of the agency's. */
export const PermissionScopeOptions = [
  ['0', 'Нет'],
  ['1', 'Свои'],
  ['2', 'Офис'],
  ['3', 'Все'],
] as const
