// New leads while the program is open: while someone is signed in, the first page of leads in
// status New is asked for every half minute; each lead not seen before raises one desktop
// notification, and the sidebar shows how many new leads are waiting.
import { writable } from 'svelte/store'
import type { Lead } from '../screens/leads'
import { ApiFacade } from './bridge'
import { formatPhone } from './format'
import { invokeCommand } from './invoke'
import { PAGE_SIZE, pagedResult } from './paging.svelte'
import { buildQuery } from './query'
import { LeadSourceLabels, labelOf } from './vocab'

/** The window event by which the host hands over the route of a clicked notification. */
export const OPEN_ROUTE_EVENT = 'tvrl-open-route'

export const LOOK_EVERY_MS = 30_000
/** A failing server is asked ever more rarely, down to once in this long. */
export const LONGEST_PAUSE_MS = 5 * 60_000

const SEEN_KEY = 'tavrel_seen_leads'
const NOTIFY_KEY = 'tavrel_lead_notifications'
/** More than a page holds, so a lead that drops off the page and comes back is not news. */
const SEEN_KEPT = 500

/** How many leads in status New there are, as of the last answer; 0 while signed out. */
export const waitingLeads = writable(0)

// Local storage may be unavailable: then the setting stays on and the seen leads are kept only
// for this run.
function read(key: string): string | null {
  try {
    return localStorage.getItem(key)
  } catch {
    return null
  }
}

function write(key: string, value: string | null): void {
  try {
    if (value === null) localStorage.removeItem(key)
    else localStorage.setItem(key, value)
  } catch {
    // Still holds for this run.
  }
}

export function notificationsOn(): boolean {
  return read(NOTIFY_KEY) !== 'off'
}

export function setNotificationsOn(on: boolean): void {
  write(NOTIFY_KEY, on ? 'on' : 'off')
}

function readSeen(): Set<number> | null {
  const text = read(SEEN_KEY)
  if (text === null) return null
  try {
    const ids: unknown = JSON.parse(text)
    if (Array.isArray(ids)) return new Set(ids.filter((id): id is number => Number.isInteger(id)))
  } catch {
    // A damaged list counts as none: the next look only remembers.
  }
  return null
}

function writeSeen(seen: Set<number>): void {
  write(SEEN_KEY, JSON.stringify([...seen].sort((a, b) => b - a).slice(0, SEEN_KEPT)))
}

/** A sign-in starts afresh: its first look only remembers what is there. */
export function forgetSeenLeads(): void {
  write(SEEN_KEY, null)
}

export function notificationBody(lead: Lead): string {
  const details = [formatPhone(lead.phone), labelOf(LeadSourceLabels, lead.source)]
  return [lead.contactName, details.filter((part) => part !== '').join(' · ')]
    .filter((line) => line !== '')
    .join('\n')
}

function announce(lead: Lead): void {
  invokeCommand('plugin:notification|notify', {
    title: 'Новая заявка',
    body: notificationBody(lead),
    route: `leads/${lead.id}`,
  }).catch(() => {
    // Nobody is waiting for it: the lead is in the list and the badge all the same.
  })
}

const NEW_LEADS_PATH = '/api/v1/leads' + buildQuery({ status: 'New', page: 1, pageSize: PAGE_SIZE })

/**
 * Starts looking at once and returns the stop. A failed or refused look says nothing; the pause
 * before the next one doubles with each failure in a row (up to LONGEST_PAUSE_MS).
 */
export function watchLeads(): () => void {
  let stopped = false
  let failures = 0
  let timer: ReturnType<typeof setTimeout> | undefined
  let seen = readSeen()

  async function look(): Promise<void> {
    try {
      const page = pagedResult<Lead>(await ApiFacade.get(NEW_LEADS_PATH))
      if (stopped) return
      failures = 0
      waitingLeads.set(page.total)
      const fresh = seen === null ? [] : page.items.filter((lead) => !seen!.has(lead.id))
      seen ??= new Set()
      for (const lead of page.items) seen.add(lead.id)
      writeSeen(seen)
      // The list is newest first; the newest notification should end up on top.
      if (notificationsOn()) fresh.reverse().forEach(announce)
    } catch {
      if (stopped) return
      failures += 1
    }
    const pause = Math.min(LOOK_EVERY_MS * 2 ** failures, LONGEST_PAUSE_MS)
    timer = setTimeout(look, pause)
  }

  void look()
  return () => {
    stopped = true
    clearTimeout(timer)
    waitingLeads.set(0)
  }
}
