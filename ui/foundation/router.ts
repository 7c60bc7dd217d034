import { readable } from 'svelte/store'
import { mayLeave } from './unsaved.svelte'

/** The route of a location hash: without "#" and without one "/" right after it. */
export function routeOf(hash: string): string {
  const route = hash.startsWith('#') ? hash.slice(1) : hash
  return route.startsWith('/') ? route.slice(1) : route
}

export function splitRoute(route: string): string[] {
  return route.split('/').filter((segment) => segment !== '')
}

// While someone listens, this hands the hash's route to the store, which holds `shown`.
let publish: ((route: string) => void) | undefined
let shown: string | undefined

// A move away from a screen with unsaved edits asks first; kept, the address goes back to the
// route still shown (a link or a typed route has already changed it).
function follow(askFirst = true): void {
  if (!publish) return
  const route = routeOf(window.location.hash)
  if (route === shown) return
  if (askFirst && shown !== undefined && !mayLeave()) {
    history.replaceState(history.state, '', '#/' + shown)
    return
  }
  shown = route
  publish(route)
}

/**
 * Shows the route at once; the `hashchange` that follows finds nothing new. False when the user
 * chose to stay with unsaved edits; `ask: false` leaves without asking (the edits are gone anyway).
 */
export function navigate(route: string, { ask = true } = {}): boolean {
  const target = route.startsWith('/') ? route.slice(1) : route
  if (ask && publish && shown !== undefined && routeOf('#/' + target) !== shown && !mayLeave())
    return false
  window.location.hash = '#/' + target
  follow(false)
  return true
}

/** The current route; it listens to `hashchange` only while someone is subscribed. */
export const currentRoute = readable(routeOf(window.location.hash), (set) => {
  publish = set
  // The hash may have moved while nobody was listening.
  follow()
  const moved = () => follow()
  window.addEventListener('hashchange', moved)
  return () => {
    window.removeEventListener('hashchange', moved)
    publish = undefined
    shown = undefined
  }
})
