import { readable } from 'svelte/store'

/** The route of a location hash: without "#" and without one "/" right after it. */
export function routeOf(hash: string): string {
  const route = hash.startsWith('#') ? hash.slice(1) : hash
  return route.startsWith('/') ? route.slice(1) : route
}

export function splitRoute(route: string): string[] {
  return route.split('/').filter((segment) => segment !== '')
}

// While someone listens, this hands the hash's route to the store; the store itself ignores a
// route equal to the one it holds.
let publish: ((route: string) => void) | undefined

function follow(): void {
  publish?.(routeOf(window.location.hash))
}

/** Shows the route at once; the `hashchange` that follows finds nothing new. */
export function navigate(route: string): void {
  const target = route.startsWith('/') ? route.slice(1) : route
  window.location.hash = '#/' + target
  follow()
}

/** The current route; it listens to `hashchange` only while someone is subscribed. */
export const currentRoute = readable(routeOf(window.location.hash), (set) => {
  publish = set
  // The hash may have moved while nobody was listening.
  follow()
  window.addEventListener('hashchange', follow)
  return () => {
    window.removeEventListener('hashchange', follow)
    publish = undefined
  }
})
