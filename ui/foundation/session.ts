// App-wide state: whether someone is signed in, and the client-mode switch.
import { get, writable } from 'svelte/store'
import { ApiFacade, AuthFacade, onSessionRefused } from './bridge'
import { forgetSeenLeads } from './leadWatch'
import { navigate } from './router'
import { mayLeave } from './unsaved.svelte'

/** `ended`: the server ended the session while the application was shown; the login stands over
 *  the screen, which keeps its route, fields and dialogs until someone signs in again. */
export type SessionState = 'unknown' | 'signedIn' | 'ended' | 'signedOut'

export const session = writable<SessionState>('unknown')

/** Counts fresh sign-ins: the application is built anew for each, never reused from before. */
export const signIns = writable(0)

// Who is signed in, by e-mail in lower case: what was typed at the login, or the profile's for a
// session stored from an earlier run. Empty while unknown.
let account = ''

const sameAccount = (email: string) => account !== '' && email.trim().toLowerCase() === account

async function learnAccount(): Promise<void> {
  try {
    const profile = await ApiFacade.get<{ email?: unknown } | null>('/api/v1/profile')
    if (account === '' && typeof profile?.email === 'string')
      account = profile.email.trim().toLowerCase()
  } catch {
    // Unknown: a later sign-in after the session ended starts afresh.
  }
}

/** Asks the host whether a session is stored; a failed question counts as signed out. */
export async function checkSession(): Promise<void> {
  try {
    const stored = await AuthFacade.status()
    session.set(stored ? 'signedIn' : 'signedOut')
    if (stored) void learnAccount()
  } catch {
    session.set('signedOut')
  }
}

/** Every fresh login lands on the dashboard, whatever route was shown before; the route moves
 *  first so that the old route's screen is never created. Leads already there when someone signs
 *  in are not news to them. */
export function signedIn(email: string): void {
  account = email.trim().toLowerCase()
  forgetSeenLeads()
  navigate('dashboard', { ask: false })
  signIns.update((count) => count + 1)
  session.set('signedIn')
}

/** The login over an ended session: the same person goes back to the screen as it was; anyone
 *  else gets a fresh application, never the screen of the one before. */
export function signedInAgain(email: string): void {
  if (sameAccount(email)) session.set('signedIn')
  else signedIn(email)
}

// A refused renewal reaches the page as "не авторизован"; only a session the host no longer holds
// ends the screen's work (a refusal on a still valid session stays the screen's error).
onSessionRefused(async () => {
  if (get(session) !== 'signedIn') return
  let stored: boolean
  try {
    stored = await AuthFacade.status()
  } catch {
    return
  }
  if (!stored && get(session) === 'signedIn') session.set('ended')
})

/** A failed logout leaves the application shown and reports nothing; edits not saved are lost
 *  only when the user agrees. */
export async function signOut(): Promise<void> {
  if (!mayLeave()) return
  try {
    await AuthFacade.logout()
  } catch {
    return
  }
  account = ''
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
  let stored: string | null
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
