import { render, screen, within } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { answerCommands, callsOf, pending } from '../test/host'
import { navigate } from './router'
import { session } from './session'
import Shell from './Shell.svelte'

vi.mock('./invoke', async (original) => ({ ...(await original()), invokeCommand: vi.fn() }))

const signedInHost = (extra = {}) =>
  answerCommands({
    auth_status: () => true,
    api_request: () => ({ kpis: {}, recentLeads: [] }),
    ...extra,
  })

function nextHash() {
  return new Promise((resolve) => window.addEventListener('hashchange', resolve, { once: true }))
}

async function showAt(route: string) {
  if (route !== window.location.hash.replace(/^#\/?/, '')) {
    const moved = nextHash()
    window.location.hash = '#/' + route
    await moved
  }
  render(Shell)
}

const title = () => screen.findByRole('heading', { level: 1 })
const activeLinks = () =>
  [...document.querySelectorAll('.navlink.active')].map((link) =>
    link.lastChild?.textContent?.trim(),
  )
// What the screens asked of the server, without the lead watcher's looks beside them nor the
// shell's question of who a stored session belongs to.
const screenRequests = () =>
  callsOf('api_request').filter(
    ({ path }) =>
      !String(path).startsWith('/api/v1/leads?status=New') && path !== '/api/v1/profile',
  )

beforeEach(() => {
  session.set('unknown')
  localStorage.clear()
})

afterEach(() => {
  vi.restoreAllMocks()
})

describe('session gate', () => {
  it('shows only a spinner until auth_status answers', async () => {
    const status = pending<boolean>()
    answerCommands({ auth_status: () => status.promise, login: () => null })
    await showAt('')
    expect(screen.getByRole('status')).toHaveClass('spinner')
    expect(screen.queryByRole('button')).toBeNull()
    status.resolve(false)
    expect(await screen.findByRole('button', { name: 'Войти' })).toBeInTheDocument()
  })

  it.each([
    ['false', () => false],
    ['a failure', () => Promise.reject('Ошибка сети')],
  ])('shows the login screen when auth_status gives %s', async (_name, status) => {
    answerCommands({ auth_status: status })
    await showAt('')
    expect(await screen.findByRole('button', { name: 'Войти' })).toBeInTheDocument()
    expect(document.querySelector('.sidebar')).toBeNull()
  })

  it('lands on the dashboard after login, whatever the route was', async () => {
    signedInHost({ auth_status: () => false, login: () => null })
    await showAt('tasks')
    const user = userEvent.setup()
    await user.type(await screen.findByLabelText('Email'), 'anna@agency.ru')
    await user.type(screen.getByLabelText('Пароль'), 'secret')
    await user.click(screen.getByRole('button', { name: 'Войти' }))
    expect(await title()).toHaveTextContent('Дашборд')
    expect(window.location.hash).toBe('#/dashboard')
  })

  it('logs out into a fresh login screen; a failed logout keeps the application', async () => {
    let fail = true
    signedInHost({ logout: () => (fail ? Promise.reject('Ошибка') : null) })
    await showAt('leads')
    const user = userEvent.setup()
    await user.click(await screen.findByRole('button', { name: /Выйти/ }))
    expect(callsOf('logout')).toHaveLength(1)
    expect(screen.getByRole('button', { name: /Выйти/ })).toBeInTheDocument()

    fail = false
    await user.click(screen.getByRole('button', { name: /Выйти/ }))
    expect(await screen.findByRole('button', { name: 'Войти' })).toBeInTheDocument()
    expect(screen.getByLabelText('Email')).toHaveValue('')
    expect(window.location.hash).toBe('#/leads')
  })
})

describe('client mode', () => {
  const switchButton = () => screen.findByRole('button', { name: /Режим клиента/ })

  it.each([
    ['on', 'on', '🙈'],
    ['off', 'off', '₽'],
    [null, 'off', '₽'],
  ])('the stored value %j starts the mode %j', async (stored, mode, icon) => {
    if (stored) localStorage.setItem('tavrel_clientview', stored)
    signedInHost()
    await showAt('')
    expect(document.documentElement.dataset.clientview).toBe(mode)
    const button = await switchButton()
    expect(button.querySelector('.ic')).toHaveTextContent(icon)
    expect(button.classList.contains('active')).toBe(mode === 'on')
    expect(button).toHaveAttribute('aria-pressed', String(mode === 'on'))
  })

  it('toggles, stores and marks the root, before and after the session is known', async () => {
    signedInHost()
    await showAt('')
    const user = userEvent.setup()
    await user.click(await switchButton())
    expect(localStorage.getItem('tavrel_clientview')).toBe('on')
    expect(document.documentElement.dataset.clientview).toBe('on')
    expect(await switchButton()).toHaveClass('active')
    await user.click(await switchButton())
    expect(localStorage.getItem('tavrel_clientview')).toBe('off')
    expect(document.documentElement.dataset.clientview).toBe('off')
    expect(callsOf('auth_status')).toHaveLength(1)
  })

  it('works for the run when local storage is unavailable', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied')
    })
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied')
    })
    signedInHost()
    await showAt('')
    expect(document.documentElement.dataset.clientview).toBe('off')
    await userEvent.setup().click(await switchButton())
    expect(document.documentElement.dataset.clientview).toBe('on')
  })

  it('masks the owner price only while the root says on', () => {
    const style = document.createElement('style')
    style.textContent = readFileSync(resolve(__dirname, '../styles/theme.css'), 'utf8')
    document.head.append(style)
    const input = document.createElement('input')
    input.className = 'cost-hidden'
    document.body.append(input)
    document.documentElement.dataset.clientview = 'on'
    const masked = getComputedStyle(input)
    expect([
      masked.color,
      masked.backgroundColor,
      masked.borderRadius,
      masked.caretColor,
      masked.userSelect,
    ]).toEqual(['rgba(0, 0, 0, 0)', 'rgb(14, 27, 44)', '6px', 'rgba(0, 0, 0, 0)', 'none'])
    document.documentElement.dataset.clientview = 'off'
    expect(getComputedStyle(input).backgroundColor).toBe('rgb(255, 255, 255)')
    style.remove()
    input.remove()
  })

  it('draws a disabled field unlike one that takes input', () => {
    const style = document.createElement('style')
    style.textContent = readFileSync(resolve(__dirname, '../styles/theme.css'), 'utf8')
    document.head.append(style)
    const [open, locked] = [document.createElement('input'), document.createElement('input')]
    locked.disabled = true
    document.body.append(open, locked)
    // The test's style engine leaves the theme's variables unresolved: the names are compared.
    const look = (input: HTMLInputElement) => {
      const { backgroundColor, color, cursor } = getComputedStyle(input)
      return [backgroundColor, color, cursor]
    }
    expect(look(open)).toEqual(['rgb(255, 255, 255)', 'var(--text)', 'auto'])
    expect(look(locked)).toEqual(['var(--bg)', 'var(--muted)', 'not-allowed'])
    style.remove()
    open.remove()
    locked.remove()
  })
})

describe('route to screen', () => {
  it.each([
    ['', 'Дашборд', ['Дашборд']],
    ['dashboard', 'Дашборд', ['Дашборд']],
    ['reports', 'Дашборд', []],
    ['objects', 'Объекты', ['Объекты']],
    ['objects/new', 'Новый объект', ['Объекты']],
    ['objects/12/photos', 'Объект #12', ['Объекты']],
    ['leads/7', 'Заявка #7', ['Заявки']],
    ['clients/3', 'Клиент #3', ['Клиенты']],
    ['tasks/5', 'Задачи', ['Задачи']],
    ['team/4', 'Команда', ['Команда']],
    ['team/abc', 'Команда', ['Команда']],
    ['billing', 'Тариф и оплата', ['Тариф']],
    ['profile', 'Профиль', ['Профиль']],
  ])('%j shows %j with %j lit', async (route, heading, lit) => {
    signedInHost()
    await showAt(route)
    expect(await title()).toHaveTextContent(heading)
    expect(activeLinks()).toEqual(lit)
    // What the highlight shows, said to a screen reader.
    const current = [...document.querySelectorAll('[aria-current="page"]')]
    expect(current.map((link) => link.lastChild?.textContent?.trim())).toEqual(lit)
  })

  it.each([
    ['objects/abc', 'Объект', 'Объект не найден.', 'Объекты', '#/objects'],
    ['leads/0', 'Заявка', 'Заявка не найдена.', 'Заявки', '#/leads'],
  ])(
    '%j shows the not-found state without asking the server',
    async (route, heading, text, lit, list) => {
      signedInHost()
      await showAt(route)
      expect(await screen.findByRole('heading', { name: heading })).toBeInTheDocument()
      expect(screen.getByRole('alert')).toHaveTextContent(text)
      expect(activeLinks()).toEqual([lit])
      expect(screenRequests()).toEqual([])
      await userEvent.setup().click(screen.getByRole('button', { name: '← К списку' }))
      expect(window.location.hash).toBe(list)
    },
  )

  it('walks the sidebar: every item opens its route and lights itself', async () => {
    signedInHost()
    await showAt('')
    const user = userEvent.setup()
    const nav = within(await screen.findByRole('navigation'))
    const items = nav.getAllByRole('button')
    expect(items.map((b) => b.textContent?.trim())).toEqual([
      '▦Дашборд',
      '🏠Объекты',
      '📨Заявки',
      '🤝Сделки',
      '✓Задачи',
      '👥Клиенты',
      '📞Звонки',
      '📊Аналитика',
      '🧑‍💼Команда',
      '🏢Офисы',
      '🔑Роли',
      '📡Фиды',
      '⚙️Настройки',
      '💳Тариф',
    ])
    for (const item of items.slice(1)) {
      await user.click(item)
      await vi.waitFor(() => expect(item).toHaveClass('active'))
      expect(activeLinks()).toHaveLength(1)
    }
    expect(window.location.hash).toBe('#/billing')
  })

  it('keeps the screen when its own item is clicked, and returns from a record to the list', async () => {
    signedInHost()
    await showAt('dashboard')
    const user = userEvent.setup()
    await user.click(await screen.findByRole('button', { name: /Дашборд/ }))
    expect(screenRequests()).toHaveLength(1)

    navigate('objects/12')
    expect(await screen.findByRole('heading', { name: 'Объект #12' })).toBeInTheDocument()
    await user.click(screen.getByRole('button', { name: /Объекты/ }))
    expect(await screen.findByRole('heading', { name: 'Объекты' })).toBeInTheDocument()
  })

  it('makes a fresh screen on every route change, even of the same kind', async () => {
    signedInHost()
    await showAt('dashboard')
    expect(await title()).toHaveTextContent('Дашборд')
    navigate('reports')
    await nextHash()
    await vi.waitFor(() => expect(screenRequests()).toHaveLength(2))
    navigate('objects/12')
    expect(await screen.findByRole('heading', { name: 'Объект #12' })).toBeInTheDocument()
    navigate('objects/13')
    expect(await screen.findByRole('heading', { name: 'Объект #13' })).toBeInTheDocument()
  })
})

describe('new leads', () => {
  const leadsAnswer = (total: number) => ({
    items: [{ id: 40, contactName: 'Анна', source: 'Avito' }],
    total,
  })
  const hostWithLeads = (total: number, status = () => true) =>
    signedInHost({
      auth_status: status,
      api_request: ({ path }: Record<string, unknown>) =>
        String(path).startsWith('/api/v1/leads?')
          ? leadsAnswer(total)
          : { kpis: {}, recentLeads: [] },
    })

  it.each([
    [3, '3'],
    [120, '99+'],
  ])('the sidebar counts %i waiting leads on the leads item', async (total, shown) => {
    hostWithLeads(total)
    await showAt('dashboard')
    const item = await screen.findByRole('button', { name: `Заявки. Новых заявок: ${total}` })
    expect(item).toHaveAttribute('data-count', shown)
    expect(item).toHaveAttribute('title', `Новых заявок: ${total}`)
    expect(screen.getByRole('button', { name: 'Сделки' })).not.toHaveAttribute('data-count')
  })

  it('a clicked notification opens its route once signed in, and nothing while signed out', async () => {
    let signedIn = false
    hostWithLeads(1, () => signedIn)
    await showAt('dashboard')
    await screen.findByRole('button', { name: 'Войти' })
    window.dispatchEvent(new CustomEvent('tvrl-open-route', { detail: 'leads/40' }))
    expect(window.location.hash).toBe('#/dashboard')

    signedIn = true
    session.set('signedIn')
    await screen.findByRole('button', { name: 'Заявки. Новых заявок: 1' })
    window.dispatchEvent(new CustomEvent('tvrl-open-route', { detail: 'leads/40' }))
    expect(window.location.hash).toBe('#/leads/40')
    expect(await screen.findByRole('heading', { name: 'Заявка #40' })).toBeInTheDocument()
  })
})

describe('a session that ends mid-work', () => {
  const CLIENT = { id: 5, name: 'Сергей Волков', phone: null, email: null, notes: null, leads: [] }

  // Signed in as anna@ on a client card; the server ends the session at the first save.
  async function endedMidEdit() {
    let stored = true
    const saves: unknown[] = []
    answerCommands({
      auth_status: () => stored,
      login: () => {
        stored = true
        return null
      },
      api_request: ({ method, path, body }) => {
        if (path === '/api/v1/profile') return { email: 'Anna@Agency.ru' }
        if (method === 'PUT' && saves.push(body) === 1) {
          stored = false
          return Promise.reject('не авторизован')
        }
        if (path === '/api/v1/clients/5') return CLIENT
        return { kpis: {}, recentLeads: [], items: [], total: 0 }
      },
    })
    await showAt('clients/5')
    const user = userEvent.setup()
    await user.type(await screen.findByLabelText('Заметки'), 'Перезвонить в пятницу')
    await user.click(screen.getByRole('button', { name: 'Сохранить' }))
    return { user, saves }
  }

  async function signInAs(user: ReturnType<typeof userEvent.setup>, email: string) {
    const login = await screen.findByRole('dialog', { name: 'Вход' })
    expect(login).toHaveTextContent('Сеанс завершён')
    expect(login).toHaveClass('over')
    expect(document.activeElement).toBe(within(login).getByLabelText('Email'))
    await user.type(within(login).getByLabelText('Email'), email)
    await user.type(within(login).getByLabelText('Пароль'), 'secret')
    await user.click(within(login).getByRole('button', { name: 'Войти' }))
  }

  it('shows the login over the screen, then the same person finds it as it was and saves once', async () => {
    const { user, saves } = await endedMidEdit()
    await signInAs(user, 'anna@agency.ru ')
    await vi.waitFor(() => expect(screen.queryByRole('dialog', { name: 'Вход' })).toBeNull())
    expect(window.location.hash).toBe('#/clients/5')
    expect(screen.getByLabelText('Заметки')).toHaveValue('Перезвонить в пятницу')
    await user.click(screen.getByRole('button', { name: 'Сохранить' }))
    expect(await screen.findByText('Сохранено')).toBeInTheDocument()
    expect(saves).toHaveLength(2)
    expect(saves[1]).toMatchObject({ notes: 'Перезвонить в пятницу' })
  })

  it('never shows the screen to another account: it lands on a fresh dashboard', async () => {
    const confirm = vi.spyOn(window, 'confirm')
    const { user } = await endedMidEdit()
    await signInAs(user, 'boris@agency.ru')
    expect(await title()).toHaveTextContent('Дашборд')
    expect(window.location.hash).toBe('#/dashboard')
    expect(screen.queryByLabelText('Заметки')).toBeNull()
    expect(confirm).not.toHaveBeenCalled()
  })

  it("keeps a refusal on a session still held as the screen's own error", async () => {
    answerCommands({
      auth_status: () => true,
      api_request: ({ path }) =>
        path === '/api/v1/clients/5' ? Promise.reject('не авторизован') : null,
    })
    await showAt('clients/5')
    expect(await screen.findByText('не авторизован')).toBeInTheDocument()
    await vi.waitFor(() => expect(callsOf('auth_status')).toHaveLength(2))
    expect(screen.queryByRole('dialog', { name: 'Вход' })).toBeNull()
  })
})
