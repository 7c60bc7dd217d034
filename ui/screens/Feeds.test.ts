import { render, screen, within } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { answerCommands, answerConfirm, callsOf, pending, settle } from '../test/host'
import Feeds from './Feeds.svelte'

vi.mock('../foundation/invoke', async (original) => ({
  ...(await original()),
  invokeCommand: vi.fn(),
}))

const feedUrl = (token: string, code: string) => `http://127.0.0.1:8787/feeds/${token}/${code}.xml`
const overview = (token: string) => ({
  totalActive: 24,
  token,
  platforms: [
    { code: 'avito', label: 'Авито', inFeedCount: 15, feedUrl: feedUrl(token, 'avito') },
    { code: 'cian', label: 'ЦИАН', inFeedCount: 12, feedUrl: feedUrl(token, 'cian') },
  ],
})
const OVERVIEW = overview('old')

type Handler = (args: Record<string, unknown>) => unknown

/** Answers GET /api/v1/feeds with `feeds` and POSTs with `post`; extra commands as given. */
function showFeeds(
  post: Handler = () => null,
  feeds: Handler = () => OVERVIEW,
  extra: Record<string, Handler> = {},
) {
  answerCommands({
    api_request: (args) => (args.method === 'GET' ? feeds(args) : post(args)),
    ...extra,
  })
  render(Feeds)
}

const user = () => userEvent.setup()
const rowOf = async (label: string) =>
  (await screen.findByRole('cell', { name: label })).closest('tr')!
const checkButton = (row: HTMLElement) =>
  within(row).getByRole('button', { name: /^(Проверить|…)$/ })
const resultCard = () =>
  screen.queryByRole('heading', { name: 'Результаты проверки' })?.closest('.card') ?? null

describe('Feeds', () => {
  it('lists the platforms with their counts and URLs after a 160 px spinner', async () => {
    const answer = pending()
    showFeeds(undefined, () => answer.promise)
    expect(document.querySelector('.center')).toHaveStyle({ height: '160px' })
    answer.resolve(OVERVIEW)
    const row = await rowOf('ЦИАН')
    expect(screen.getByText('Активных объектов в выгрузке:')).toHaveTextContent(
      'Активных объектов в выгрузке: 24',
    )
    const rows = screen.getAllByRole('row').slice(1)
    expect(
      rows.map((r) =>
        within(r)
          .getAllByRole('cell')
          .slice(0, 3)
          .map((c) => c.textContent),
      ),
    ).toEqual([
      ['Авито', '15', feedUrl('old', 'avito')],
      ['ЦИАН', '12', feedUrl('old', 'cian')],
    ])
    expect(
      within(row)
        .getAllByRole('button')
        .map((b) => b.textContent?.trim()),
    ).toEqual(['Копировать', 'Открыть', 'Проверить'])
    expect(callsOf('api_request')).toEqual([{ method: 'GET', path: '/api/v1/feeds', body: null }])
  })

  it.each([
    ['an empty list', { totalActive: 0, platforms: [] }],
    ['no list', { totalActive: 0 }],
    ['an empty answer', null],
  ])('with %s shows the table heading alone', async (_name, answer) => {
    showFeeds(undefined, () => answer)
    expect(await screen.findByRole('columnheader', { name: 'Площадка' })).toBeInTheDocument()
    expect(screen.getAllByRole('row')).toHaveLength(1)
    expect(document.querySelector('.empty, [role="alert"]')).toBeNull()
  })

  it('shows the overview failure in the error line', async () => {
    showFeeds(undefined, () =>
      Promise.reject('Недостаточно прав: нужно право «Выгрузка — Просмотр».'),
    )
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Недостаточно прав: нужно право «Выгрузка — Просмотр».',
    )
  })

  it('checks a platform: its button is busy, the old card goes, the new one names the platform', async () => {
    const answers: ReturnType<typeof pending>[] = []
    showFeeds(() => {
      answers.push(pending())
      return answers.at(-1)!.promise
    })
    const avito = await rowOf('Авито')
    await user().click(checkButton(avito))
    answers[0]!.resolve({ validCount: 10, errorCount: 0, errors: [] })
    await screen.findByText('Площадка: Авито')

    await user().click(checkButton(avito))
    expect(callsOf('api_request').slice(1)).toEqual([
      { method: 'POST', path: '/api/v1/feeds/validate?platform=avito', body: {} },
      { method: 'POST', path: '/api/v1/feeds/validate?platform=avito', body: {} },
    ])
    expect(checkButton(avito)).toHaveTextContent('…')
    expect(checkButton(avito)).toBeDisabled()
    expect(resultCard()).toBeNull()
    answers[1]!.resolve({
      validCount: 13,
      errorCount: 2,
      errors: [
        {
          objectTitle: 'Студия, 26 м²',
          field: 'Описание',
          message: 'описание короче 100 символов',
        },
        {
          objectTitle: 'Участок 6 сот., ИЖС',
          field: 'Площадь',
          message: 'не указана площадь участка',
        },
      ],
    })
    const card = (await screen.findByText('Площадка: Авито')).closest('.card') as HTMLElement
    expect(checkButton(avito)).toHaveTextContent('Проверить')
    expect(within(card).getByText('✓ Готовы: 13')).toHaveClass('badge', 'ok')
    expect(within(card).getByText('⚠ С ошибками: 2')).toHaveClass('badge', 'bad')
    expect(
      within(card)
        .getAllByRole('row')
        .map((r) => [...r.children].map((c) => c.textContent)),
    ).toEqual([
      ['Объект', 'Поле', 'Проблема'],
      ['Студия, 26 м²', 'Описание', 'описание короче 100 символов'],
      ['Участок 6 сот., ИЖС', 'Площадь', 'не указана площадь участка'],
    ])
  })

  it.each([
    ['no errors', { validCount: 15, errorCount: 0, errors: [] }],
    ['a missing list', { validCount: 15, errorCount: 0 }],
  ])(
    'a check with %s shows both counts, a muted error badge and the all-ready line',
    async (_name, answer) => {
      showFeeds(() => answer)
      await user().click(checkButton(await rowOf('Авито')))
      const card = (await screen.findByText('Все объекты готовы к публикации.')).closest(
        '.card',
      ) as HTMLElement
      expect(within(card).getByText('✓ Готовы: 15')).toHaveClass('badge', 'ok')
      expect(within(card).getByText('⚠ С ошибками: 0')).toHaveClass('badge', 'muted')
      expect(within(card).queryByRole('table')).toBeNull()
    },
  )

  it('keeps only the latest check, and each row busy until its own answer', async () => {
    const answers: Record<string, ReturnType<typeof pending>> = {}
    showFeeds((args) => {
      const code = String(args.path).split('=')[1]!
      answers[code] = pending()
      return answers[code].promise
    })
    const avito = await rowOf('Авито')
    const cian = await rowOf('ЦИАН')
    await user().click(checkButton(avito))
    await user().click(checkButton(cian))
    answers.cian!.resolve({ validCount: 12, errorCount: 0, errors: [] })
    await screen.findByText('Площадка: ЦИАН')
    expect([checkButton(avito).textContent?.trim(), checkButton(cian).textContent?.trim()]).toEqual(
      ['…', 'Проверить'],
    )
    answers.avito!.resolve({ validCount: 1, errorCount: 14, errors: [] })
    await settle()
    expect(screen.getByText('Площадка: ЦИАН')).toBeInTheDocument()
    expect(screen.queryByText('Площадка: Авито')).toBeNull()
    expect(checkButton(avito)).toHaveTextContent('Проверить')
    expect(checkButton(avito)).toBeEnabled()
  })

  it('a failed check leaves no result card and shows the error', async () => {
    showFeeds(() => Promise.reject('Площадка не найдена.'))
    await user().click(checkButton(await rowOf('Авито')))
    expect(await screen.findByRole('alert')).toHaveTextContent('Площадка не найдена.')
    expect(resultCard()).toBeNull()
    expect(checkButton(await rowOf('Авито'))).toBeEnabled()
  })

  it.each([
    ['takes it', 'Ссылка скопирована', () => Promise.resolve()],
    ['refuses it', null, () => Promise.reject(new DOMException('denied', 'NotAllowedError'))],
  ])(
    '"Копировать" offers the URL to the clipboard; when it %s the success line reads %j',
    async (_name, said, write) => {
      showFeeds()
      const clicks = user() // installs its own clipboard, replaced here by the one under test
      const writeText = vi.fn(write)
      Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true })
      await clicks.click(within(await rowOf('ЦИАН')).getByRole('button', { name: 'Копировать' }))
      await settle()
      expect(writeText).toHaveBeenCalledWith(feedUrl('old', 'cian'))
      expect(document.querySelector('.success')?.textContent ?? null).toBe(said)
      expect(screen.queryByRole('alert')).toBeNull()
    },
  )

  it.each([
    ['opens', () => null],
    ['fails silently', () => Promise.reject('Не удалось открыть ссылку')],
  ])('"Открыть" hands the URL to the system browser and %s', async (_name, opener) => {
    showFeeds(undefined, undefined, { 'plugin:opener|open_url': opener })
    await user().click(within(await rowOf('Авито')).getByRole('button', { name: 'Открыть' }))
    await settle()
    expect(callsOf('plugin:opener|open_url')).toEqual([{ url: feedUrl('old', 'avito') }])
    expect(document.querySelector('[role="alert"], .success')).toBeNull()
  })

  it.each([
    'mailto:feeds@example.ru',
    'tel:+74950000000',
    'javascript:alert(1)',
    '/feeds/old/avito.xml',
  ])('a feed URL %j is shown and copied but never handed to the opener', async (url) => {
    const platforms = [{ code: 'avito', label: 'Авито', inFeedCount: 1, feedUrl: url }]
    showFeeds(undefined, () => ({ totalActive: 1, platforms }))
    const row = await rowOf('Авито')
    expect(within(row).getByText(url)).toBeInTheDocument()
    expect(within(row).getByRole('button', { name: 'Копировать' })).toBeInTheDocument()
    expect(within(row).queryByRole('button', { name: 'Открыть' })).toBeNull()
  })

  it('declining the renewal sends nothing', async () => {
    showFeeds()
    await rowOf('Авито')
    const confirm = answerConfirm(false)
    await user().click(screen.getByRole('button', { name: 'Обновить токен' }))
    expect(confirm).toHaveBeenCalledWith(
      'Обновить токен? Старые ссылки в кабинетах площадок перестанут работать.',
    )
    expect(callsOf('api_request')).toHaveLength(1)
  })

  it('renews the token, says so, and shows the new URLs while keeping the last check', async () => {
    const renewal = pending()
    let token = 'old'
    showFeeds(
      (args) =>
        args.path === '/api/v1/feeds/rotate'
          ? renewal.promise.then(() => (token = 'new'))
          : { validCount: 3, errorCount: 0 },
      () => overview(token),
    )
    await user().click(checkButton(await rowOf('Авито')))
    await screen.findByText('Площадка: Авито')
    answerConfirm(true)
    await user().click(screen.getByRole('button', { name: 'Обновить токен' }))
    expect(screen.getByRole('button', { name: '…' })).toBeDisabled()
    renewal.resolve(null)
    expect(await screen.findByText(feedUrl('new', 'cian'))).toBeInTheDocument()
    expect(screen.queryByText(feedUrl('old', 'cian'))).toBeNull()
    expect(document.querySelector('.success')).toHaveTextContent(
      'Токен обновлён — обновите URL во всех кабинетах площадок.',
    )
    expect(screen.getByText('Площадка: Авито')).toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Обновить токен' })).toBeEnabled()
    expect(callsOf('api_request').map((c) => `${c.method} ${c.path}`)).toEqual([
      'GET /api/v1/feeds',
      'POST /api/v1/feeds/validate?platform=avito',
      'POST /api/v1/feeds/rotate',
      'GET /api/v1/feeds',
    ])
  })

  it('a refused renewal shows the error and keeps the table', async () => {
    showFeeds(() => Promise.reject('Недостаточно прав: нужно право «Выгрузка — Пересборка».'))
    await rowOf('Авито')
    answerConfirm(true)
    await user().click(screen.getByRole('button', { name: 'Обновить токен' }))
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Недостаточно прав: нужно право «Выгрузка — Пересборка».',
    )
    expect(screen.getByText(feedUrl('old', 'avito'))).toBeInTheDocument()
    expect(document.querySelector('.success')).toBeNull()
    expect(callsOf('api_request')).toHaveLength(2)
  })
})
