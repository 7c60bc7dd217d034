// Which component draws each screen of the route table.
import type { Component } from 'svelte'
import Analytics from '../screens/Analytics.svelte'
import Billing from '../screens/Billing.svelte'
import Calls from '../screens/Calls.svelte'
import ClientCard from '../screens/ClientCard.svelte'
import ClientList from '../screens/ClientList.svelte'
import Dashboard from '../screens/Dashboard.svelte'
import Deals from '../screens/Deals.svelte'
import Feeds from '../screens/Feeds.svelte'
import LeadCard from '../screens/LeadCard.svelte'
import LeadList from '../screens/LeadList.svelte'
import ObjectEditor from '../screens/ObjectEditor.svelte'
import ObjectList from '../screens/ObjectList.svelte'
import Offices from '../screens/Offices.svelte'
import Profile from '../screens/Profile.svelte'
import Roles from '../screens/Roles.svelte'
import Settings from '../screens/Settings.svelte'
import Tasks from '../screens/Tasks.svelte'
import Team from '../screens/Team.svelte'
import type { PlainScreen, RecordScreen } from './routes'

export const RECORD_SCREENS: Readonly<Record<RecordScreen, Component<{ id: number | null }>>> = {
  objectEditor: ObjectEditor,
  leadCard: LeadCard,
  clientCard: ClientCard,
}

export const PLAIN_SCREENS: Readonly<Record<PlainScreen, Component>> = {
  dashboard: Dashboard,
  objectList: ObjectList,
  leadList: LeadList,
  clientList: ClientList,
  tasks: Tasks,
  deals: Deals,
  calls: Calls,
  analytics: Analytics,
  team: Team,
  offices: Offices,
  roles: Roles,
  feeds: Feeds,
  settings: Settings,
  billing: Billing,
  profile: Profile,
}
