// Which component draws each screen of the route table. Each screen's code is loaded when its
// route is first entered, so starting the program (the login form) carries only the foundation.
import type { Component } from 'svelte'
import MissingRecord from './MissingRecord.svelte'
import type { BareScreen, Missing, RecordScreen, View } from './routes'

type Load<Props extends Record<string, unknown>> = () => Promise<{ default: Component<Props> }>

const RECORD_SCREENS: Readonly<Record<RecordScreen, Load<{ id: number | null }>>> = {
  objectEditor: () => import('../screens/ObjectEditor.svelte'),
  leadCard: () => import('../screens/LeadCard.svelte'),
  clientCard: () => import('../screens/ClientCard.svelte'),
}

const PLAIN_SCREENS: Readonly<Record<BareScreen, Load<Record<string, never>>>> = {
  dashboard: () => import('../screens/Dashboard.svelte'),
  objectList: () => import('../screens/ObjectList.svelte'),
  leadList: () => import('../screens/LeadList.svelte'),
  clientList: () => import('../screens/ClientList.svelte'),
  tasks: () => import('../screens/Tasks.svelte'),
  deals: () => import('../screens/Deals.svelte'),
  calls: () => import('../screens/Calls.svelte'),
  analytics: () => import('../screens/Analytics.svelte'),
  offices: () => import('../screens/Offices.svelte'),
  roles: () => import('../screens/Roles.svelte'),
  feeds: () => import('../screens/Feeds.svelte'),
  settings: () => import('../screens/Settings.svelte'),
  billing: () => import('../screens/Billing.svelte'),
  profile: () => import('../screens/Profile.svelte'),
}

/** The team screen can point out one member. */
const TEAM: Load<{ member: number | null }> = () => import('../screens/Team.svelte')

/** The screen a route shows, ready to create with the record id it needs (if any). */
export type LoadedScreen =
  | { component: Component<{ id: number | null }>; id: number | null }
  | { component: Component<Record<string, never>> }
  | { component: Component<Missing>; missing: Missing }
  | { component: Component<{ member: number | null }>; member: number | null }

export async function loadScreen(view: View): Promise<LoadedScreen> {
  if (view.screen === 'team') return { component: (await TEAM()).default, member: view.member }
  if ('missing' in view) return { component: MissingRecord, missing: view.missing }
  if ('id' in view) return { component: (await RECORD_SCREENS[view.screen]()).default, id: view.id }
  return { component: (await PLAIN_SCREENS[view.screen]()).default }
}
