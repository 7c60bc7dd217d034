// App-wide state: whether someone is signed in, and the client-mode switch.
import { get, writable } from 'svelte/store'
import { AuthFacade } from './bridge'
import { forgetSeenLeads } from './leadWatch'
import { navigate } from './router'

export type SessionState = 'unknown' | 'signedIn' | 'signedOut'

export const session = writable<SessionState>('unknown')

/** Asks the host whether a session is stored; a failed question counts as signed out. */
export async function checkSession(): Promise<void> {
  try {
    session.set((await AuthFacade.status()) ? 'signedIn' : 'signedOut')
  } catch {
    session.set('signedOut')
  }
}

/** Every login lands on the dashboard, whatever route was shown before; the route moves first
 *  so that the old route's screen is never created. Leads already there when someone signs in
 *  are not news to them. */
export function signedIn(): void {
  forgetSeenLeads()
  navigate('dashboard')
  session.set('signedIn')
}

/** A failed logout leaves the application shown and reports nothing. */
export async function signOut(): Promise<void> {
  try {
    await AuthFacade.logout()
  } catch {
    return
  }
  session.set('signedOut')
}

const CLIENT_VIEW_KEY = 'tavrel_clientview'

export const clientMode = writable(false)

function showClientMode(on: boolean): void {
  clientMode.set(on)
  document.documentElement.setAttribute('data-clientview', on ? 'on' : 'off')
}

/** Local storage may be unavailable: then client mode starts off and is not remembered. */
export function restoreClientMode(): void {
  let stored: string | null = null
  try {
    stored = localStorage.getItem(CLIENT_VIEW_KEY)
  } catch {
    stored = null
  }
  showClientMode(stored === 'on')
}

export function toggleClientMode(): void {
  const on = !get(clientMode)
  try {
    localStorage.setItem(CLIENT_VIEW_KEY, on ? 'on' : 'off')
  } catch {
    // Still applies for this run.
  }
  showClientMode(on)
}
