// The route table: which screen a route shows, with which record, and which sidebar item is lit.
import { splitRoute } from './router'

/** Screens that show one record (or, for objects, a new one). */
export type RecordScreen = 'objectEditor' | 'leadCard' | 'clientCard'

export type PlainScreen =
  | 'dashboard'
  | 'objectList'
  | 'leadList'
  | 'clientList'
  | 'tasks'
  | 'deals'
  | 'calls'
  | 'analytics'
  | 'team'
  | 'offices'
  | 'roles'
  | 'feeds'
  | 'settings'
  | 'billing'
  | 'profile'

/** `section` is the first segment, or `dashboard`; it lights the sidebar item with that id. */
export type View =
  | { section: string; screen: PlainScreen }
  /** `id` is null for a new object. */
  | { section: string; screen: RecordScreen; id: number | null }

const SIMPLE: Readonly<Record<string, PlainScreen>> = {
  dashboard: 'dashboard',
  tasks: 'tasks',
  deals: 'deals',
  calls: 'calls',
  analytics: 'analytics',
  team: 'team',
  offices: 'offices',
  roles: 'roles',
  feeds: 'feeds',
  settings: 'settings',
  billing: 'billing',
  profile: 'profile',
}

// Sections whose second segment names a record; further segments are ignored.
const WITH_RECORD: Readonly<Record<string, [list: PlainScreen, card: RecordScreen]>> = {
  objects: ['objectList', 'objectEditor'],
  leads: ['leadList', 'leadCard'],
  clients: ['clientList', 'clientCard'],
}

export function resolveRoute(route: string): View {
  const [first, second] = splitRoute(route)
  const section = first ?? 'dashboard'
  const pair = Object.hasOwn(WITH_RECORD, section) ? WITH_RECORD[section] : undefined
  if (pair) {
    if (second === undefined) return { section, screen: pair[0] }
    if (section === 'objects' && second === 'new') return { section, screen: pair[1], id: null }
    return { section, screen: pair[1], id: Number(second) }
  }
  const screen = Object.hasOwn(SIMPLE, section) ? SIMPLE[section]! : 'dashboard'
  return { section, screen }
}
