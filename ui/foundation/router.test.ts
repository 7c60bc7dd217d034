import { afterEach, describe, expect, it, vi } from 'vitest'
import { get } from 'svelte/store'
import { currentRoute, navigate, routeOf, splitRoute } from './router'

const hashChanged = () =>
  new Promise((resolve) => window.addEventListener('hashchange', resolve, { once: true }))

afterEach(() => {
  window.location.hash = ''
  vi.restoreAllMocks()
})

describe('routes and segments', () => {
  it.each([
    ['#/objects/15', 'objects/15'],
    ['#objects/5', 'objects/5'],
    ['#//objects', '/objects'],
    ['', ''],
    ['#/', ''],
  ])('the hash %j is the route %j', (hash, route) => {
    expect(routeOf(hash)).toBe(route)
  })

  it.each([
    ['objects//5/', ['objects', '5']],
    ['objects/12/photos', ['objects', '12', 'photos']],
    ['', []],
    ['/', []],
  ])('splitRoute(%j) gives %j', (route, segments) => {
    expect(splitRoute(route)).toEqual(segments)
  })

  it.each([
    ['/objects', '#/objects'],
    ['objects', '#/objects'],
    ['leads/7', '#/leads/7'],
    ['//x', '#//x'],
  ])('navigate(%j) sets the hash %j', (route, hash) => {
    navigate(route)
    expect(window.location.hash).toBe(hash)
  })
})

describe('currentRoute', () => {
  it('follows hash changes to a different route and listens only while subscribed', async () => {
    const add = vi.spyOn(window, 'addEventListener')
    const remove = vi.spyOn(window, 'removeEventListener')
    const seen: string[] = []
    const stop = currentRoute.subscribe((route) => seen.push(route))
    expect(add).toHaveBeenCalledWith('hashchange', expect.any(Function))

    const moved = hashChanged()
    navigate('leads/7')
    expect(seen).toEqual(['', 'leads/7'])
    await moved
    // The same route written another way is no change.
    window.location.hash = '#leads/7'
    await hashChanged()
    expect(seen).toEqual(['', 'leads/7'])

    stop()
    expect(remove).toHaveBeenCalledWith(
      'hashchange',
      add.mock.calls.find(([type]) => type === 'hashchange')?.[1],
    )
  })

  it('catches up with a hash that moved while nobody listened', async () => {
    navigate('tasks')
    await hashChanged()
    expect(get(currentRoute)).toBe('tasks')
  })
})
