import { render, screen, within } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { answerCommands, callsOf, pending } from '../test/host'
import Dashboard from './Dashboard.svelte'

vi.mock('../foundation/invoke', async (original) => ({
  ...(await original()),
  invokeCommand: vi.fn(),
}))

const LEAD = {
  id: 41,
  contactName: 'Ольга Петрова',
  phone: '+7 (912) 345-67-89',
  source: 'Avito',
  status: 'InProgress',
  createdAt: '2024-01-05T09:07:00',
}

function showDashboard(answer: unknown) {
  answerCommands({ api_request: () => answer })
  render(Dashboard)
}

const tiles = () =>
  [...document.querySelectorAll('.kpi')].map((tile) => [
    tile.querySelector('.v')?.textContent,
    tile.querySelector('.l')?.textContent,
  ])

describe('Dashboard', () => {
  it('loads once, with a 200 px spinner meanwhile', async () => {
    const answer = pending()
    answerCommands({ api_request: () => answer.promise })
    render(Dashboard)
    expect(document.querySelector('.center')).toHaveStyle({ height: '200px' })
    expect(callsOf('api_request')).toEqual([
      { method: 'GET', path: '/api/v1/dashboard', body: null },
    ])
    answer.resolve({ kpis: {}, recentLeads: [] })
    expect(await screen.findByText('Заявок пока нет')).toBeInTheDocument()
    expect(document.querySelector('.spinner')).toBeNull()
  })

  it('shows the eight figures in order, as they come, missing ones as 0', async () => {
    showDashboard({
      kpis: { myActiveObjects: 1234, myNewLeads: null, myOverdueTasks: 3, myObjectViews30: 0 },
    })
    await screen.findByText('Заявок пока нет')
    expect(tiles()).toEqual([
      ['1234', 'Активные объекты'],
      ['0', 'Новые заявки'],
      ['0', 'Заявки в работе'],
      ['0', 'Открытые задачи'],
      ['3', 'Просроченные задачи'],
      ['0', 'Черновики объектов'],
      ['0', 'Заявок за неделю'],
      ['0', 'Просмотры (30 дн.)'],
    ])
  })

  it.each([
    ['no kpis and no leads', {}],
    ['an empty answer', null],
    ['empty leads', { kpis: null, recentLeads: [] }],
  ])('with %s shows an empty grid and the empty line', async (_name, answer) => {
    showDashboard(answer)
    expect(await screen.findByText('Заявок пока нет')).toHaveClass('empty')
    expect(tiles()).toEqual([])
  })

  it('lists the latest leads and opens one on click', async () => {
    showDashboard({
      kpis: {},
      recentLeads: [
        LEAD,
        {
          ...LEAD,
          id: 42,
          contactName: 'Без телефона',
          phone: null,
          source: 'Billboard',
          status: 'Won',
        },
      ],
    })
    const rows = (await screen.findAllByRole('row')).slice(1)
    expect(
      rows.map((row) =>
        within(row)
          .getAllByRole('cell')
          .map((cell) => cell.textContent),
      ),
    ).toEqual([
      ['Ольга Петрова', '+7 (912) 345-67-89', 'Авито', 'В работе', '05.01.2024, 09:07'],
      ['Без телефона', '—', 'Billboard', 'Успех', '05.01.2024, 09:07'],
    ])
    expect(within(rows[0]!).getByText('В работе')).toHaveClass('badge', 'warn')
    expect(within(rows[1]!).getByText('Успех')).toHaveClass('badge', 'ok')
    expect(rows[0]).toHaveClass('clickable')
    await userEvent.setup().click(rows[1]!)
    expect(window.location.hash).toBe('#/leads/42')
  })

  it('shows only the error line, with the text unchanged, when the request fails', async () => {
    answerCommands({
      api_request: () => Promise.reject('Сервер недоступен. Проверьте подключение.'),
    })
    render(Dashboard)
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Сервер недоступен. Проверьте подключение.',
    )
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Дашборд')
    expect(document.querySelector('.kpis, .card')).toBeNull()
  })
})
