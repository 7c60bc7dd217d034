import { fireEvent, render, screen, within } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { answerCommands, callsOf, pending, settle } from '../test/host'
import Deals from './Deals.svelte'

vi.mock('../foundation/invoke', async (original) => ({
  ...(await original()),
  invokeCommand: vi.fn(),
}))

const TEAM = [
  { id: 5, name: 'Иван Смирнов' },
  { id: 6, name: 'Екатерина Новикова' },
]

const DEAL = {
  id: 3,
  objectId: 17,
  objectTitle: '2-комн. квартира, 54 м²',
  dealType: 'Sale',
  amount: 6500000,
  managerName: 'Иван Смирнов',
  officeName: 'Центральный офис',
  status: 'Completed',
  closedAt: '2024-03-05',
}

type Answer = unknown | ((path: string) => unknown)

/** Answers the staff directory with TEAM and the deal list with `deals`. */
function showDeals(deals: Answer, team: unknown = TEAM) {
  answerCommands({
    api_request: ({ path }) => {
      if (path === '/api/v1/team') return typeof team === 'function' ? team() : team
      return typeof deals === 'function' ? deals(String(path)) : deals
    },
  })
  render(Deals)
}

const dealPaths = () =>
  callsOf('api_request')
    .map((c) => c.path)
    .filter((p) => p !== '/api/v1/team')
const figures = () =>
  [...document.querySelectorAll('.kpi')].map(
    (tile) => `${tile.querySelector('.v')?.textContent} ${tile.querySelector('.l')?.textContent}`,
  )
const cells = (row: HTMLElement) =>
  within(row)
    .getAllByRole('cell')
    .map((cell) => cell.textContent)

describe('Deals', () => {
  it('asks for the team first, then all deals without a query string', async () => {
    const team = pending()
    answerCommands({
      api_request: ({ path }) => (path === '/api/v1/team' ? team.promise : { items: [] }),
    })
    render(Deals)
    expect(document.querySelector('.center')).toHaveStyle({ height: '160px' })
    expect(dealPaths()).toEqual([])
    team.resolve(TEAM)
    await screen.findByText('Сделок нет')
    expect(callsOf('api_request')).toEqual([
      { method: 'GET', path: '/api/v1/team', body: null },
      { method: 'GET', path: '/api/v1/deals', body: null },
    ])
  })

  it('shows each deal with its labels, badge and the totals the server sent', async () => {
    showDeals({
      items: [
        DEAL,
        {
          ...DEAL,
          id: 4,
          dealType: 'Rent',
          amount: null,
          officeName: null,
          status: 'Cancelled',
          closedAt: null,
        },
        { ...DEAL, id: 5, dealType: 'Swap', status: 'Open', managerName: null },
      ],
      totals: { count: 3, sum: 13000000 },
    })
    const rows = (await screen.findAllByRole('row')).slice(1)
    expect(rows.map(cells)).toEqual([
      [
        '2-комн. квартира, 54 м²',
        'Продажа',
        '6 500 000 ₽',
        'Иван Смирнов',
        'Центральный офис',
        'Завершена',
        '05.03.2024',
      ],
      ['2-комн. квартира, 54 м²', 'Аренда', '—', 'Иван Смирнов', '—', 'Отменена', '—'],
      [
        '2-комн. квартира, 54 м²',
        'Swap',
        '6 500 000 ₽',
        '—',
        'Центральный офис',
        'Открыта',
        '05.03.2024',
      ],
    ])
    expect(rows.map((row) => row.querySelector('.badge')?.className)).toEqual([
      'badge ok',
      'badge bad',
      'badge muted',
    ])
    expect(figures()).toEqual(['3 Сделок', '13 000 000 ₽ Сумма'])
  })

  it.each([
    ['no totals', { items: [] }, ['0 Сделок', '0 ₽ Сумма']],
    ['an empty answer', null, ['0 Сделок', '0 ₽ Сумма']],
    ['totals but no rows', { items: [], totals: { count: 0, sum: 0 } }, ['0 Сделок', '0 ₽ Сумма']],
  ])('with %s shows "Сделок нет" and figures %j', async (_name, answer, shown) => {
    showDeals(answer)
    expect(await screen.findByText('Сделок нет')).toHaveClass('empty')
    expect(figures()).toEqual(shown)
  })

  it('opens the object of a clicked deal, not the deal', async () => {
    showDeals({ items: [DEAL], totals: { count: 1, sum: 6500000 } })
    const row = (await screen.findAllByRole('row'))[1]!
    expect(row).toHaveClass('clickable')
    await userEvent.setup().click(within(row).getByText('Завершена'))
    expect(window.location.hash).toBe('#/objects/17')
  })

  it('reloads at once on each filter change, status before manager', async () => {
    showDeals({ items: [] })
    await screen.findByText('Сделок нет')
    const status = screen.getByRole('combobox', { name: 'Статус' })
    const manager = screen.getByRole('combobox', { name: 'Менеджер' })
    expect([...status.querySelectorAll('option')].map((o) => o.text)).toEqual([
      'Статус: все',
      'Открыта',
      'Завершена',
      'Отменена',
    ])
    expect([...manager.querySelectorAll('option')].map((o) => o.text)).toEqual([
      'Менеджер: все',
      'Иван Смирнов',
      'Екатерина Новикова',
    ])
    await fireEvent.change(manager, { target: { value: '6' } })
    await fireEvent.change(status, { target: { value: 'Completed' } })
    await fireEvent.change(manager, { target: { value: '' } })
    expect(dealPaths()).toEqual([
      '/api/v1/deals',
      '/api/v1/deals?manager=6',
      '/api/v1/deals?status=Completed&manager=6',
      '/api/v1/deals?status=Completed',
    ])
  })

  it('keeps the answer to the latest filter when an older one arrives after it', async () => {
    const answers: Record<string, ReturnType<typeof pending>> = {}
    showDeals((path: string) => {
      if (path === '/api/v1/deals') return { items: [] }
      answers[path] = pending()
      return answers[path].promise
    })
    await screen.findByText('Сделок нет')
    const status = screen.getByRole('combobox', { name: 'Статус' })
    await fireEvent.change(status, { target: { value: 'Open' } })
    await fireEvent.change(status, { target: { value: 'Completed' } })
    answers['/api/v1/deals?status=Completed']!.resolve({
      items: [DEAL],
      totals: { count: 1, sum: 6500000 },
    })
    await screen.findByText('Завершена', { selector: '.badge' })
    answers['/api/v1/deals?status=Open']!.resolve({ items: [], totals: { count: 9, sum: 1 } })
    await settle()
    expect(screen.getAllByRole('row')).toHaveLength(2)
    expect(figures()).toEqual(['1 Сделок', '6 500 000 ₽ Сумма'])
  })

  it('keeps rows and figures on a failed reload and shows the error between figures and table', async () => {
    showDeals((path: string) => {
      if (path === '/api/v1/deals') return { items: [DEAL], totals: { count: 1, sum: 6500000 } }
      return Promise.reject('Недостаточно прав: нужно право «Объекты — Просмотр».')
    })
    await screen.findByText('Завершена', { selector: '.badge' })
    await fireEvent.change(screen.getByRole('combobox', { name: 'Статус' }), {
      target: { value: 'Open' },
    })
    const error = await screen.findByRole('alert')
    expect(error).toHaveTextContent('Недостаточно прав: нужно право «Объекты — Просмотр».')
    expect(error.previousElementSibling).toHaveClass('grid')
    expect(error.nextElementSibling).toHaveClass('card')
    expect(screen.getAllByRole('row')).toHaveLength(2)
    expect(figures()).toEqual(['1 Сделок', '6 500 000 ₽ Сумма'])
  })

  it('goes on without names when the team cannot be read', async () => {
    showDeals({ items: [DEAL] }, () => Promise.reject('Сервер недоступен'))
    await screen.findByText('Завершена', { selector: '.badge' })
    expect(screen.queryByRole('alert')).toBeNull()
    const options = screen.getByRole('combobox', { name: 'Менеджер' }).querySelectorAll('option')
    expect([...options].map((o) => o.text)).toEqual(['Менеджер: все'])
  })
})
