import { readable } from 'svelte/store'

/** The route of a location hash: without "#" and without one "/" right after it. */
export function routeOf(hash: string): string {
  const route = hash.startsWith('#') ? hash.slice(1) : hash
  return route.startsWith('/') ? route.slice(1) : route
}

export function splitRoute(route: string): string[] {
  return route.split('/').filter((segment) => segment !== '')
}

export function navigate(route: string): void {
  const target = route.startsWith('/') ? route.slice(1) : route
  window.location.hash = '#/' + target
}

let held = routeOf(window.location.hash)

/** The current route; it listens to `hashchange` only while someone is subscribed. */
export const currentRoute = readable(held, (set) => {
  const follow = () => {
    const route = routeOf(window.location.hash)
    if (route === held) return
    held = route
    set(route)
  }
  // The hash may have moved while nobody was listening.
  follow()
  window.addEventListener('hashchange', follow)
  return () => window.removeEventListener('hashchange', follow)
})
