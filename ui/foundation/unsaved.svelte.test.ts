// Unsaved edits are never dropped without asking: a route change, "Выйти" and the window's close;
// nor by the host's reload of a client left idle.
import { render, screen } from '@testing-library/svelte'
import { createRawSnippet, flushSync } from 'svelte'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { answerCommands, answerConfirm, callsOf } from '../test/host'
import { currentRoute, navigate } from './router'
import { session, signOut } from './session'
import Shell from './Shell.svelte'
import Modal from './Modal.svelte'
import { holdEdits, LEAVE_QUESTION, RECYCLE_REQUEST_EVENT } from './unsaved.svelte'

vi.mock('./invoke', async (original) => ({ ...(await original()), invokeCommand: vi.fn() }))

const hashChanged = () =>
  new Promise((resolve) => window.addEventListener('hashchange', resolve, { once: true }))

const lives: (() => void)[] = []

afterEach(() => {
  for (const end of lives.splice(0)) end()
  window.location.hash = ''
  vi.restoreAllMocks()
})

// A component's life, as the screens register their edits in; it ends with the test.
function holding(changed: () => boolean) {
  const end = $effect.root(() => holdEdits(changed))
  flushSync()
  lives.push(end)
}

describe('leaving unsaved edits', () => {
  async function shownAt(route: string) {
    const seen: string[] = []
    const stop = currentRoute.subscribe((shown) => seen.push(shown))
    navigate(route)
    await hashChanged()
    return { seen, stop }
  }

  it.each([
    ['navigate', () => navigate('tasks')],
    ['a link or a typed route', () => void (window.location.hash = '#/tasks')],
  ])('%s asks first; Cancel keeps the route and the address', async (_way, leave) => {
    const { seen, stop } = await shownAt('objects/12')
    holding(() => true)
    const confirm = answerConfirm(false)
    leave()
    await new Promise((resolve) => setTimeout(resolve, 20))
    expect(confirm).toHaveBeenCalledWith(LEAVE_QUESTION)
    expect(seen.at(-1)).toBe('objects/12')
    expect(window.location.hash).toBe('#/objects/12')
    confirm.mockReturnValue(true)
    leave()
    await vi.waitFor(() => expect(seen.at(-1)).toBe('tasks'))
    stop()
  })

  it('asks nothing with nothing changed, for the same route, or when told not to', async () => {
    const { seen, stop } = await shownAt('objects/12')
    let changed = false
    holding(() => changed)
    const confirm = answerConfirm(false)
    expect(navigate('leads')).toBe(true)
    changed = true
    expect(navigate('leads')).toBe(true)
    expect(navigate('objects', { ask: false })).toBe(true)
    expect(confirm).not.toHaveBeenCalled()
    expect(seen.slice(-2)).toEqual(['leads', 'objects'])
    stop()
  })
})

describe('"Выйти"', () => {
  it.each([
    [false, false, 1],
    [true, false, 0],
    [true, true, 1],
  ])('with edits %s and OK %s logs out %i time(s)', async (changed, ok, logouts) => {
    answerCommands({ logout: () => null })
    session.set('signedIn')
    holding(() => changed)
    const confirm = answerConfirm(ok)
    await signOut()
    expect(confirm).toHaveBeenCalledTimes(changed ? 1 : 0)
    expect(callsOf('logout')).toHaveLength(logouts)
  })
})

describe("the window's close", () => {
  async function shellAsked(changed: boolean) {
    answerCommands({
      auth_status: () => true,
      api_request: () => null,
      'plugin:window|close': () => null,
    })
    render(Shell)
    await screen.findByRole('navigation')
    holding(() => changed)
    const request = new Event('tvrl-close-request', { cancelable: true })
    const letsGo = window.dispatchEvent(request)
    return { letsGo }
  }

  it('lets the window go at once with nothing to lose', async () => {
    const confirm = answerConfirm(false)
    const { letsGo } = await shellAsked(false)
    expect(letsGo).toBe(true)
    expect(confirm).not.toHaveBeenCalled()
  })

  it.each([
    [true, 1],
    [false, 0],
  ])(
    'keeps the window with edits, asks, and with OK %s closes it %i time(s)',
    async (ok, closes) => {
      const confirm = answerConfirm(ok)
      const { letsGo } = await shellAsked(true)
      // The host hears "keep" at once; the question comes after, outside the host's wait.
      expect(letsGo).toBe(false)
      expect(confirm).not.toHaveBeenCalled()
      await vi.waitFor(() => expect(confirm).toHaveBeenCalledWith(LEAVE_QUESTION))
      await new Promise((resolve) => setTimeout(resolve, 10))
      expect(callsOf('plugin:window|close')).toHaveLength(closes)
    },
  )
})

describe("the host's reload of a client left idle", () => {
  const html = (text: string) => createRawSnippet(() => ({ render: () => text }))

  it.each([
    ['nothing to lose', () => {}, true],
    ['an unsaved edit', () => holding(() => true), false],
    [
      'a dialog open',
      () =>
        render(Modal, {
          title: 'Новая задача',
          onclose: () => {},
          children: html('<p>Поля</p>'),
          foot: html('<p></p>'),
        }),
      false,
    ],
    ['the login over an ended session', () => session.set('ended'), false],
  ])('with %s, the page lets its process go: %s', async (_state, arrange, letsGo) => {
    answerCommands({ auth_status: () => true, api_request: () => null })
    render(Shell)
    await screen.findByRole('navigation')
    arrange()
    flushSync()
    const confirm = answerConfirm(true)
    expect(window.dispatchEvent(new Event(RECYCLE_REQUEST_EVENT, { cancelable: true }))).toBe(
      letsGo,
    )
    // Nobody is asked: the host tries again later.
    expect(confirm).not.toHaveBeenCalled()
  })

  it('keeps the login form of a signed-out page', async () => {
    answerCommands({ auth_status: () => false })
    render(Shell)
    await screen.findByLabelText('Пароль')
    expect(window.dispatchEvent(new Event(RECYCLE_REQUEST_EVENT, { cancelable: true }))).toBe(false)
  })
})
