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

/** The plain screens that take nothing more from their route (the team screen may name a member). */
export type BareScreen = Exclude<PlainScreen, 'team'>

/** What a record route shows when its segment names no record: the card's title, the line. */
export interface Missing {
  title: string
  text: string
  /** The list to go back to. */
  back: string
}

/** `section` is the first segment, or `dashboard`; it lights the sidebar item with that id. */
export type View =
  | { section: string; screen: BareScreen }
  /** `member`: the member to point out (a search result names one), or null. */
  | { section: string; screen: 'team'; member: number | null }
  /** `id` is null for a new object. */
  | { section: string; screen: RecordScreen; id: number | null }
  | { section: string; screen: 'missing'; missing: Missing }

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

// Sections whose second segment names a record; further segments are ignored. The texts are
// those the server gives for a record it does not have.
const WITH_RECORD: Readonly<
  Record<string, [list: BareScreen, card: RecordScreen, missing: Missing]>
> = {
  objects: [
    'objectList',
    'objectEditor',
    { title: 'Объект', text: 'Объект не найден.', back: 'objects' },
  ],
  leads: ['leadList', 'leadCard', { title: 'Заявка', text: 'Заявка не найдена.', back: 'leads' }],
  clients: [
    'clientList',
    'clientCard',
    { title: 'Клиент', text: 'Клиент не найден.', back: 'clients' },
  ],
}

/** A record number as typed into an address: a positive whole number, or nothing. */
export function recordId(segment: string): number | null {
  if (!/^[0-9]+$/.test(segment)) return null
  const id = Number(segment)
  return id > 0 && Number.isSafeInteger(id) ? id : null
}

export function resolveRoute(route: string): View {
  const [first, second] = splitRoute(route)
  const section = first ?? 'dashboard'
  const record = Object.hasOwn(WITH_RECORD, section) ? WITH_RECORD[section] : undefined
  if (record) {
    const [list, card, missing] = record
    if (second === undefined) return { section, screen: list }
    if (section === 'objects' && second === 'new') return { section, screen: card, id: null }
    // A hand-typed "objects/abc" must not become a request for object NaN.
    const id = recordId(second)
    return id === null ? { section, screen: 'missing', missing } : { section, screen: card, id }
  }
  const screen = Object.hasOwn(SIMPLE, section) ? SIMPLE[section]! : 'dashboard'
  // "team/12" points out member 12 on the team screen; anything else after "team" is ignored.
  if (screen === 'team')
    return { section, screen, member: second === undefined ? null : recordId(second) }
  return { section, screen }
}
