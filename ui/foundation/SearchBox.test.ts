import { render, screen, within } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { answerCommands, callsOf, pending } from '../test/host'
import { recordNumber } from './search.svelte'
import SearchBox from './SearchBox.svelte'

vi.mock('./invoke', async (original) => ({ ...(await original()), invokeCommand: vi.fn() }))

type Answer = (path: string) => unknown

const OBJECTS = Array.from({ length: 7 }, (_, i) => ({
  id: 10 + i,
  title: `Квартира ${i + 1}`,
  address: `Москва, Тверская ${i + 1}`,
}))
const CLIENTS = [{ id: 3, name: 'Тверской Иван', phone: '79161234567' }]
const TEAM = [
  { id: 1, name: 'Анна Тверёзова', email: 'anna@x.ru', roleCode: 'manager' },
  { id: 2, name: 'Олег Петров', email: 'oleg@x.ru', roleCode: 'manager' },
]

// Each kind answers from its own path, so a test can fail or hold one of them.
function serve(answers: Partial<Record<'objects' | 'clients' | 'team', Answer>> = {}) {
  const all: Record<'objects' | 'clients' | 'team', Answer> = {
    objects: () => ({ items: OBJECTS, total: OBJECTS.length }),
    clients: () => ({ items: CLIENTS, total: 1 }),
    team: () => TEAM,
    ...answers,
  }
  return answerCommands({
    api_request: ({ path }) => {
      const text = String(path)
      const kind = (['objects', 'clients', 'team'] as const).find((name) =>
        text.startsWith(`/api/v1/${name}`),
      )
      if (!kind) throw `неожиданный путь ${text}`
      return all[kind](text)
    },
  })
}

const field = () => screen.getByRole('combobox')
const paths = () => callsOf('api_request').map((call) => String(call.path))
const optionNames = () =>
  screen.queryAllByRole('option').map((option) => option.textContent?.replace(/\s+/g, ' ').trim())
const active = () =>
  document.getElementById(field().getAttribute('aria-activedescendant') ?? '')?.textContent?.trim()

function setup() {
  vi.useFakeTimers({ shouldAdvanceTime: true })
  render(SearchBox)
  return userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
}

async function typeAndWait(user: ReturnType<typeof userEvent.setup>, text: string) {
  await user.type(field(), text)
  await vi.advanceTimersByTimeAsync(280)
}

beforeEach(() => {
  window.location.hash = '#/dashboard'
})

afterEach(() => {
  vi.useRealTimers()
})

describe('recordNumber', () => {
  it.each([
    ['123', 123],
    ['#123', 123],
    ['# 7', 7],
    ['0', null],
    ['12a', null],
    ['#', null],
    ['99999999999999999', null],
  ])('%s → %s', (text, id) => {
    expect(recordNumber(text)).toBe(id)
  })
})

describe('one search for everything', () => {
  it('asks every kind once after the pause, and groups at most five of each in a fixed order', async () => {
    serve()
    const user = setup()
    await user.type(field(), 'Тве')
    expect(paths()).toEqual([])
    await vi.advanceTimersByTimeAsync(280)
    expect(paths()).toEqual([
      '/api/v1/objects?q=%D0%A2%D0%B2%D0%B5&page=1&pageSize=5',
      '/api/v1/clients?q=%D0%A2%D0%B2%D0%B5&page=1&pageSize=5',
      '/api/v1/team',
    ])
    const groups = [...document.querySelectorAll('.search-group')].map((group) => group.textContent)
    expect(groups).toEqual(['Объекты', 'Клиенты', 'Команда'])
    expect(
      within(screen.getByRole('listbox', { name: 'Объекты' })).getAllByRole('option'),
    ).toHaveLength(5)
    expect(
      within(screen.getByRole('listbox', { name: 'Клиенты' })).getByRole('option').textContent,
    ).toContain('+7 (916) 123-45-67')
    // The directory is filtered here, "ё" folded as people type it.
    expect(
      within(screen.getByRole('listbox', { name: 'Команда' }))
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual([expect.stringContaining('Анна Тверёзова')])
  })

  it.each([
    ['123', ['Объект #123', 'Заявка #123'], 3],
    ['#45', ['Объект #45', 'Заявка #45'], 0],
  ])('%s offers %j first and asks %i kinds as text', async (text, first, requests) => {
    serve({
      objects: () => ({ items: [], total: 0 }),
      clients: () => ({ items: [], total: 0 }),
      team: () => [],
    })
    const user = setup()
    await typeAndWait(user, text)
    expect(optionNames().slice(0, 2)).toEqual(first)
    expect(paths()).toHaveLength(requests)
  })

  // A phone is looked for among the clients first; a number long enough to be only a phone is
  // never offered as a record, a short one only below the people.
  it.each([
    ['8942570', ['Тверской Иван +7 (916) 123-45-67']],
    ['89425709433', ['Тверской Иван +7 (916) 123-45-67']],
    ['+7 916 123', ['Тверской Иван +7 (916) 123-45-67']],
    ['94257', ['Тверской Иван +7 (916) 123-45-67', 'Объект #94257', 'Заявка #94257']],
    ['89', ['Тверской Иван +7 (916) 123-45-67', 'Объект #89', 'Заявка #89']],
  ])('the phone-like %s lists %j, and Enter opens the client', async (text, options) => {
    serve({ objects: () => ({ items: [], total: 0 }), team: () => [] })
    const user = setup()
    await typeAndWait(user, text)
    expect(optionNames()).toEqual(options)
    await user.keyboard('{Enter}')
    expect(window.location.hash).toBe('#/clients/3')
  })

  it('a single letter asks nothing and shows nothing', async () => {
    serve()
    const user = setup()
    await typeAndWait(user, 'к')
    expect(paths()).toEqual([])
    expect(screen.queryByRole('option')).toBeNull()
  })

  it('a failed kind says so in its own line and the others still show', async () => {
    serve({ clients: () => Promise.reject('нет связи с сервером') })
    const user = setup()
    await typeAndWait(user, 'Тве')
    expect(screen.getByRole('alert')).toHaveTextContent(
      'Не удалось выполнить поиск: нет связи с сервером',
    )
    expect(screen.getByRole('listbox', { name: 'Объекты' })).toBeInTheDocument()
    expect(screen.getByRole('listbox', { name: 'Команда' })).toBeInTheDocument()
    expect(screen.queryByRole('listbox', { name: 'Клиенты' })).toBeNull()
  })

  it('the latest query wins over a slower earlier one', async () => {
    const slow = pending<unknown>()
    serve({
      objects: (path) =>
        path.includes('q=%D0%A1%D1%82%D0%B0%D1%80')
          ? slow.promise
          : { items: [{ id: 2, title: 'Новое', address: null }], total: 1 },
      clients: () => ({ items: [], total: 0 }),
      team: () => [],
    })
    const user = setup()
    await typeAndWait(user, 'Стар')
    await user.clear(field())
    await typeAndWait(user, 'Новое')
    expect(optionNames()).toEqual(['Новое'])
    slow.resolve({ items: [{ id: 1, title: 'Старое', address: null }], total: 1 })
    await vi.advanceTimersByTimeAsync(0)
    expect(optionNames()).toEqual(['Новое'])
  })

  it('↑/↓ walk across the groups, Enter opens the highlighted record and closes the list', async () => {
    serve({ objects: () => ({ items: OBJECTS.slice(0, 1), total: 1 }) })
    const user = setup()
    await typeAndWait(user, 'Тве')
    await user.keyboard('{ArrowDown}')
    expect(active()).toContain('Квартира 1')
    await user.keyboard('{ArrowDown}')
    expect(active()).toContain('Тверской Иван')
    await user.keyboard('{ArrowDown}{ArrowDown}')
    expect(active()).toContain('Квартира 1')
    await user.keyboard('{ArrowUp}{ArrowUp}{Enter}')
    expect(window.location.hash).toBe('#/clients/3')
    expect(screen.queryByRole('option')).toBeNull()
    expect(field()).toHaveValue('')
  })

  it('a team member opens the team screen pointing at that member', async () => {
    serve({ objects: () => ({ items: [], total: 0 }), clients: () => ({ items: [], total: 0 }) })
    const user = setup()
    await typeAndWait(user, 'Олег')
    await user.keyboard('{ArrowDown}{Enter}')
    expect(window.location.hash).toBe('#/team/2')
  })

  it('Enter before the answer opens the first hit once it comes', async () => {
    serve()
    const user = setup()
    await user.type(field(), 'Тве{Enter}')
    expect(window.location.hash).toBe('#/dashboard')
    await vi.advanceTimersByTimeAsync(280)
    expect(window.location.hash).toBe('#/objects/10')
  })

  it('Escape closes the list and drops the answer still on its way', async () => {
    const held = pending<unknown>()
    serve({ objects: () => held.promise })
    const user = setup()
    await typeAndWait(user, 'Тве')
    expect(screen.getByText('Поиск…')).toBeInTheDocument()
    await user.keyboard('{Escape}')
    held.resolve({ items: OBJECTS, total: OBJECTS.length })
    await vi.advanceTimersByTimeAsync(0)
    expect(screen.queryByRole('option')).toBeNull()
    expect(screen.queryByText('Поиск…')).toBeNull()
  })

  it('a search cut back below two letters while its answer is on its way shows nothing', async () => {
    const held = pending<unknown>()
    serve({ objects: () => held.promise })
    const user = setup()
    await typeAndWait(user, 'Тве')
    await user.keyboard('{Backspace}{Backspace}')
    held.resolve({ items: OBJECTS, total: OBJECTS.length })
    await vi.advanceTimersByTimeAsync(0)
    expect(field()).toHaveValue('Т')
    expect(screen.queryByRole('option')).toBeNull()
    expect(screen.queryByText('Поиск…')).toBeNull()
  })

  it('a search the focus left before it ran runs when the field has the focus again', async () => {
    serve()
    const user = setup()
    await user.type(field(), 'Тве')
    await user.tab()
    await vi.advanceTimersByTimeAsync(280)
    expect(paths()).toEqual([])
    await user.click(field())
    await vi.advanceTimersByTimeAsync(280)
    expect(paths()).toHaveLength(3)
    expect(screen.getByRole('listbox', { name: 'Объекты' })).toBeInTheDocument()
    await user.tab()
    await user.click(field())
    expect(paths()).toHaveLength(3)
    expect(screen.getByRole('listbox', { name: 'Объекты' })).toBeInTheDocument()
  })

  it('says when nothing is found', async () => {
    serve({ objects: () => null, clients: () => ({ items: [], total: 0 }), team: () => [] })
    const user = setup()
    await typeAndWait(user, 'Ялта')
    expect(screen.getByRole('status')).toHaveTextContent('Ничего не найдено')
  })

  it('Ctrl+K from anywhere puts the focus in the field, in any keyboard layout', async () => {
    serve()
    const user = setup()
    await user.keyboard('{Control>}[KeyK]{/Control}')
    expect(field()).toHaveFocus()
  })
})
