import { render, screen, within } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { answerCommands, callsOf } from '../test/host'
import { formatMoney } from '../foundation/format'
import ObjectList from './ObjectList.svelte'

vi.mock('../foundation/invoke', async (original) => ({
  ...(await original()),
  invokeCommand: vi.fn(),
}))

const TEAM = [
  { id: 3, name: 'Анна Смирнова' },
  { id: 5, name: 'Игорь Ким' },
]

const FLAT = {
  id: 12,
  title: '2-к квартира у парка',
  propertyType: 'Apartment',
  dealType: 'Sale',
  price: 7450000,
  status: 'Active',
  assignedManagerId: 3,
  address: 'г Краснодар, ул Красная, д 1',
}

type Answer = (path: string) => unknown

/** The team and the object pages answered by `objects`; records every path asked. */
function showList(objects: Answer, team: () => unknown = () => TEAM) {
  answerCommands({
    api_request: ({ path }) => (path === '/api/v1/team' ? team() : objects(String(path))),
  })
  render(ObjectList)
}

const pagePaths = () =>
  callsOf('api_request')
    .map((call) => call.path)
    .filter((path) => path !== '/api/v1/team')
const cells = (row: HTMLElement) =>
  within(row)
    .getAllByRole('cell')
    .map((cell) => cell.textContent)
const bodyRows = async () => (await screen.findAllByRole('row')).slice(1)

beforeEach(() => {
  window.location.hash = '#/objects'
})

describe('ObjectList', () => {
  it('asks for the team first, then page 1, and shows every column', async () => {
    showList(() => ({
      items: [
        FLAT,
        {
          ...FLAT,
          id: 13,
          title: 'Склад',
          propertyType: 'Hangar',
          price: null,
          status: 'Odd',
          assignedManagerId: 99,
          address: null,
        },
      ],
      total: 2,
    }))
    const rows = await bodyRows()
    expect(callsOf('api_request').map((call) => call.path)).toEqual([
      '/api/v1/team',
      '/api/v1/objects?page=1&pageSize=20',
    ])
    expect(rows.map(cells)).toEqual([
      [
        '2-к квартира у парка',
        'Квартира',
        'Продажа',
        formatMoney(7450000),
        'Активен',
        'Анна Смирнова',
        'г Краснодар, ул Красная, д 1',
      ],
      ['Склад', 'Hangar', 'Продажа', '—', 'Odd', '—', '—'],
    ])
    expect(within(rows[0]!).getByText('Активен')).toHaveClass('badge', 'ok')
    expect(within(rows[1]!).getByText('Odd')).toHaveClass('badge', 'muted')
    expect(document.querySelector('.pager')).toBeNull()
  })

  it('loads the first page even when the team cannot be read, without names', async () => {
    showList(
      () => ({ items: [FLAT], total: 1 }),
      () => Promise.reject('Недостаточно прав'),
    )
    const [row] = await bodyRows()
    expect(cells(row!)[5]).toBe('—')
    expect(screen.queryByRole('alert')).toBeNull()
    expect(screen.getAllByRole('option', { name: /Менеджер/ })).toHaveLength(1)
  })

  it.each<[string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>, string]>([
    [
      'a type chosen',
      (user) => user.selectOptions(select('object-type'), 'Commercial'),
      'type=Commercial&page=1',
    ],
    [
      'a deal chosen',
      (user) => user.selectOptions(select('object-deal'), 'Rent'),
      'deal=Rent&page=1',
    ],
    [
      'a status chosen',
      (user) => user.selectOptions(select('object-status'), 'Draft'),
      'status=Draft&page=1',
    ],
    [
      'a manager chosen',
      (user) => user.selectOptions(select('object-manager'), '5'),
      'manager=5&page=1',
    ],
    [
      'text and Enter',
      (user) => user.type(search(), 'ул Красная {Enter}'),
      'q=%D1%83%D0%BB+%D0%9A%D1%80%D0%B0%D1%81%D0%BD%D0%B0%D1%8F+&page=1',
    ],
    ['Enter in an empty field', (user) => user.type(search(), '{Enter}'), 'page=1'],
    ['"Найти"', (user) => user.click(screen.getByRole('button', { name: 'Найти' })), 'page=1'],
  ])('%s searches from page 1', async (_name, act, query) => {
    showList(() => ({ items: [FLAT], total: 45 }))
    const user = userEvent.setup()
    await bodyRows()
    await user.click(screen.getByRole('button', { name: 'Вперёд →' }))
    await screen.findByText('Стр. 2 из 3 · всего 45')
    await act(user)
    await screen.findByText('Стр. 1 из 3 · всего 45')
    expect(pagePaths().at(-1)).toBe(`/api/v1/objects?${query}&pageSize=20`)
  })

  it('keeps the filters in their order, and while paging', async () => {
    showList(() => ({ items: [FLAT], total: 45 }))
    const user = userEvent.setup()
    await bodyRows()
    await user.selectOptions(select('object-manager'), '3')
    await user.selectOptions(select('object-status'), 'Active')
    await user.type(search(), 'парк')
    await user.selectOptions(select('object-deal'), 'Sale')
    await user.selectOptions(select('object-type'), 'House')
    await user.click(screen.getByRole('button', { name: 'Вперёд →' }))
    await screen.findByText('Стр. 2 из 3 · всего 45')
    expect(pagePaths().at(-1)).toBe(
      '/api/v1/objects?type=House&deal=Sale&status=Active&q=%D0%BF%D0%B0%D1%80%D0%BA&manager=3&page=2&pageSize=20',
    )
  })

  it('typing alone sends nothing', async () => {
    showList(() => ({ items: [FLAT], total: 1 }))
    await bodyRows()
    await userEvent.setup().type(search(), 'дом')
    expect(pagePaths()).toHaveLength(1)
  })

  it.each([
    [0, null],
    [20, null],
    [21, 'Стр. 1 из 2 · всего 21'],
  ])('with a total of %i the pager reads %s', async (total, text) => {
    showList(() => ({ items: total ? [FLAT] : [], total }))
    if (total === 0) expect(await screen.findByText('Объекты не найдены')).toHaveClass('empty')
    else await bodyRows()
    expect(document.querySelector('.pager')?.querySelector('span')?.textContent ?? null).toBe(text)
    if (text) expect(screen.getByRole('button', { name: '← Назад' })).toBeDisabled()
  })

  it('a failed page keeps the rows it had and shows the text; the next search clears it', async () => {
    let fail = false
    showList(() =>
      fail
        ? Promise.reject('Сервер недоступен. Проверьте подключение.')
        : { items: [FLAT], total: 1 },
    )
    const user = userEvent.setup()
    await bodyRows()
    fail = true
    await user.click(screen.getByRole('button', { name: 'Найти' }))
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Сервер недоступен. Проверьте подключение.',
    )
    expect((await bodyRows()).map((row) => cells(row)[0])).toEqual(['2-к квартира у парка'])
    fail = false
    await user.click(screen.getByRole('button', { name: 'Найти' }))
    await vi.waitFor(() => expect(screen.queryByRole('alert')).toBeNull())
  })

  it('opens a row, and the create button opens a new object', async () => {
    showList(() => ({ items: [FLAT], total: 1 }))
    const user = userEvent.setup()
    const [row] = await bodyRows()
    expect(row).toHaveClass('clickable')
    await user.click(within(row!).getByText('Активен'))
    expect(window.location.hash).toBe('#/objects/12')
    await user.click(screen.getByRole('button', { name: '+ Создать объект' }))
    expect(window.location.hash).toBe('#/objects/new')
  })
})

function select(id: string): HTMLSelectElement {
  return document.getElementById(id) as HTMLSelectElement
}

function search(): HTMLInputElement {
  return screen.getByPlaceholderText('Поиск…')
}
