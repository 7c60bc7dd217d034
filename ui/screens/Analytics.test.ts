import { render, screen, within } from '@testing-library/svelte'
import { describe, expect, it, vi } from 'vitest'
import { answerCommands, callsOf, pending } from '../test/host'
import Analytics from './Analytics.svelte'

vi.mock('../foundation/invoke', async (original) => ({
  ...(await original()),
  invokeCommand: vi.fn(),
}))

const KPIS = {
  activeObjects: 24,
  leadsWeek: 9,
  views30d: 12345,
  totalLeads: 120,
  wonLeads: 18,
  openTasks: 31,
}
const FUNNEL = [
  { name: 'Все заявки', count: 120 },
  { name: 'В работе', count: 60 },
  { name: 'Успех', count: 0 },
]

async function showAnalytics(answer: unknown) {
  answerCommands({ api_request: () => answer })
  render(Analytics)
  await screen.findByRole('heading', { name: 'Воронка' })
}

const tiles = () =>
  [...document.querySelectorAll('.kpi')].map((tile) => [
    tile.querySelector('.v')?.textContent,
    tile.querySelector('.l')?.textContent,
  ])
const fills = () =>
  screen
    .queryAllByRole('meter')
    .map((track) => [
      track.getAttribute('aria-label'),
      (track.firstElementChild as HTMLElement).style.width,
    ])
const tableOf = (heading: string) => {
  const card = screen.getByRole('heading', { name: heading }).closest('.card') as HTMLElement
  return within(card)
    .getAllByRole('row')
    .map((row) => [...row.children].map((cell) => cell.textContent))
}

describe('Analytics', () => {
  it('loads once, with a 200 px spinner meanwhile', async () => {
    const answer = pending()
    answerCommands({ api_request: () => answer.promise })
    render(Analytics)
    expect(document.querySelector('.center')).toHaveStyle({ height: '200px' })
    answer.resolve({ kpis: KPIS })
    await screen.findByRole('heading', { name: 'Воронка' })
    expect(callsOf('api_request')).toEqual([
      { method: 'GET', path: '/api/v1/analytics', body: null },
    ])
  })

  it.each([
    ['all figures', KPIS, ['24', '9', '12\u00a0345', '120', '18', '31']],
    ['some missing', { activeObjects: 0, leadsWeek: null }, ['0', '—', '—', '—', '—', '—']],
    ['no kpis at all', undefined, ['—', '—', '—', '—', '—', '—']],
    ['null kpis', null, ['—', '—', '—', '—', '—', '—']],
  ])('shows the six tiles in order with %s', async (_name, kpis, values) => {
    await showAnalytics({ kpis, funnel: [], bySource: [] })
    expect(tiles()).toEqual(
      [
        'Активные объекты',
        'Заявок за неделю',
        'Просмотры (30 дн.)',
        'Всего заявок',
        'Успешных заявок',
        'Открытых задач',
      ].map((label, i) => [values[i], label]),
    )
  })

  it.each([
    [
      'stages of different size',
      FUNNEL,
      [
        ['Все заявки', '100%'],
        ['В работе', '50%'],
        ['Успех', '0%'],
      ],
    ],
    [
      'stages all 0',
      [
        { name: 'Все заявки', count: 0 },
        { name: 'Успех', count: 0 },
      ],
      [
        ['Все заявки', '0%'],
        ['Успех', '0%'],
      ],
    ],
    ['no stage', [], []],
    ['no funnel', undefined, []],
  ])('draws the funnel for %s', async (_name, funnel, shown) => {
    await showAnalytics({ kpis: KPIS, funnel })
    expect(fills()).toEqual(shown)
  })

  it('lists the sources with their labels and plain counts', async () => {
    await showAnalytics({
      kpis: KPIS,
      bySource: [
        { source: 'Avito', total: 1234, won: 5 },
        { source: 'Billboard', total: 3, won: 0 },
      ],
    })
    expect(tableOf('По источникам')).toEqual([
      ['Источник', 'Всего', 'Успех'],
      ['Авито', '1234', '5'],
      ['Billboard', '3', '0'],
    ])
  })

  it.each([
    ['absent', {}, null],
    ['null', { perManager: null }, null],
    ['empty', { perManager: [] }, [['Менеджер', 'Заявок', 'Успешных']]],
    [
      'given',
      { perManager: [{ name: 'Иван Смирнов', leads: 1500, won: 7 }] },
      [
        ['Менеджер', 'Заявок', 'Успешных'],
        ['Иван Смирнов', '1500', '7'],
      ],
    ],
  ])('with perManager %s: the manager card accordingly', async (_name, extra, table) => {
    await showAnalytics({ kpis: KPIS, bySource: [], ...extra })
    expect(tableOf('По источникам')).toEqual([['Источник', 'Всего', 'Успех']])
    if (table === null) expect(screen.queryByRole('heading', { name: 'По менеджерам' })).toBeNull()
    else expect(tableOf('По менеджерам')).toEqual(table)
  })

  it('shows only the error line when the request fails', async () => {
    answerCommands({
      api_request: () => Promise.reject('Недостаточно прав: нужно право «Аналитика — Базовая».'),
    })
    render(Analytics)
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Недостаточно прав: нужно право «Аналитика — Базовая».',
    )
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Аналитика')
    expect(document.querySelector('.kpis, .card')).toBeNull()
  })
})
