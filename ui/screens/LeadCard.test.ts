import { fireEvent, render, screen } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { answerCommands, callsOf, pending, settle } from '../test/host'
import LeadCard from './LeadCard.svelte'

vi.mock('../foundation/invoke', async (original) => ({
  ...(await original()),
  invokeCommand: vi.fn(),
}))

const STAFF = [
  { id: 3, name: 'Анна Козлова' },
  { id: 7, name: 'Иван Смирнов' },
]

const LEAD = {
  id: 41,
  contactName: 'Ольга Петрова',
  phone: '+7 (912) 345-67-89' as string | null,
  email: 'olga@mail.ru' as string | null,
  message: 'Ищу двушку у моря' as string | null,
  source: 'Avito',
  status: 'New',
  assignedManagerId: 7 as number | null,
  objectId: 12 as number | null,
  createdAt: '2024-01-05T09:07:00',
  activities: [
    { at: '2024-01-05T09:07:00', type: 'Создана', text: null as string | null },
    { at: '2024-01-06T10:00:00', type: 'Комментарий', text: 'Перезвонить вечером' },
  ],
}

type Lead = typeof LEAD
type Write = (method: string, path: string, body: unknown) => unknown

/** A server holding one stored lead; `write` answers the changes (and may change `stored`). */
function serve(stored: { lead: Lead | null }, write: Write = () => null, staff: object[] = STAFF) {
  return answerCommands({
    api_request: ({ method, path, body }) => {
      if (path === '/api/v1/team') return staff
      if (method === 'GET')
        return stored.lead ? structuredClone(stored.lead) : Promise.reject('Заявка не найдена')
      return write(String(method), String(path), body)
    },
  })
}

const writes = () =>
  callsOf('api_request')
    .filter((call) => call.method !== 'GET')
    .map((c) => [c.method, c.path, c.body])
const gets = () => callsOf('api_request').filter((call) => call.path === '/api/v1/leads/41').length
const select = (name: string) => screen.getByRole<HTMLSelectElement>('combobox', { name })

async function showCard(lead: Partial<Lead> | null = {}, write?: Write, staff?: object[]) {
  const stored = { lead: lead && { ...LEAD, ...lead } }
  serve(stored, write, staff)
  render(LeadCard, { id: 41 })
  await settle()
  return stored
}

describe('LeadCard', () => {
  it('shows the id at once and a spinner until the lead arrives', async () => {
    const answer = pending()
    answerCommands({
      api_request: ({ path }) => (path === '/api/v1/team' ? STAFF : answer.promise),
    })
    render(LeadCard, { id: 41 })
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Заявка #41')
    expect(document.querySelector('.center')).toHaveStyle({ height: '200px' })
    answer.resolve(LEAD)
    expect(await screen.findByRole('heading', { name: 'Ольга Петрова' })).toBeInTheDocument()
    expect(callsOf('api_request').map((c) => c.path)).toEqual(['/api/v1/team', '/api/v1/leads/41'])
  })

  it('shows the contact, the object link, the message, the history and both controls', async () => {
    await showCard()
    expect(screen.getByText('olga@mail.ru')).toBeInTheDocument()
    expect(screen.getByText('Авито')).toBeInTheDocument()
    expect(screen.getByRole('link', { name: 'Объект #12' })).toHaveAttribute('href', '#/objects/12')
    expect(screen.getByText('Ищу двушку у моря')).toBeInTheDocument()
    expect(screen.getByText('05.01.2024, 09:07 · Создана')).toBeInTheDocument()
    expect(
      screen.getByText('06.01.2024, 10:00 · Комментарий').nextElementSibling,
    ).toHaveTextContent('Перезвонить вечером')
    expect([select('Статус').value, select('Менеджер').value]).toEqual(['New', '7'])
    expect([...select('Менеджер').options].map((o) => o.text)).toEqual([
      '— не назначен —',
      'Анна Козлова',
      'Иван Смирнов',
    ])
    expect(document.querySelector('.badge')).toHaveTextContent('Новая')
  })

  it("offers no blocked manager but the lead's own", async () => {
    const blocked = [
      { id: 9, name: 'Олег Пан', status: 'Suspended' },
      { id: 11, name: 'Юрий Лис', status: 'Suspended' },
    ]
    await showCard({ assignedManagerId: 9 }, undefined, [...STAFF, ...blocked])
    expect(select('Менеджер').value).toBe('9')
    expect([...select('Менеджер').options].map((o) => o.text)).toEqual([
      '— не назначен —',
      'Анна Козлова',
      'Иван Смирнов',
      'Олег Пан',
    ])
  })

  it('leaves out what the lead lacks', async () => {
    await showCard({
      phone: null,
      email: null,
      objectId: null,
      message: null,
      activities: [],
      status: 'Odd',
      assignedManagerId: 99,
    })
    expect(screen.getAllByText('—')).toHaveLength(2)
    expect(screen.queryByText('Объект')).toBeNull()
    expect(screen.queryByText('Сообщение')).toBeNull()
    expect(screen.getByText('Событий пока нет')).toHaveClass('muted')
    expect([select('Статус').selectedIndex, select('Менеджер').selectedIndex]).toEqual([-1, -1])
    expect(document.querySelector('.badge')).toHaveClass('muted')
  })

  it('shows only the error line when the lead cannot be loaded', async () => {
    await showCard(null)
    expect(screen.getByRole('alert')).toHaveTextContent('Заявка не найдена')
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Заявка #41')
    expect(screen.queryByRole('combobox')).toBeNull()
  })

  it.each([
    [
      'status',
      'Статус',
      'Won',
      ['PATCH', '/api/v1/leads/41/status', { status: 'Won' }],
      'Статус обновлён',
    ],
    [
      'manager',
      'Менеджер',
      '3',
      ['PATCH', '/api/v1/leads/41/assign', { managerId: '3' }],
      'Менеджер назначен',
    ],
    [
      'unassigning',
      'Менеджер',
      '',
      ['PATCH', '/api/v1/leads/41/assign', { managerId: '' }],
      'Менеджер назначен',
    ],
  ])(
    'a %s change is sent at once, said and fetched again',
    async (_name, control, value, sent, said) => {
      const stored = await showCard({}, () => {
        stored.lead = { ...stored.lead!, status: 'Won' }
      })
      await userEvent.setup().selectOptions(select(control), value)
      await settle()
      expect(writes()).toEqual([sent])
      expect(screen.getByText(said)).toHaveClass('success')
      expect(gets()).toBe(2)
      expect(document.querySelector('.badge')).toHaveTextContent('Успех')
    },
  )

  it.each([
    ['status', 'Статус', 'Won', 'New'],
    ['manager', 'Менеджер', '3', '7'],
  ])(
    'a refused %s change shows the text and the stored value, without fetching',
    async (_n, control, value, kept) => {
      await showCard({}, () => Promise.reject('Недостаточно прав: leads.edit'))
      await userEvent.setup().selectOptions(select(control), value)
      await settle()
      expect(screen.getByRole('alert')).toHaveTextContent('Недостаточно прав: leads.edit')
      expect(select(control).value).toBe(kept)
      expect(gets()).toBe(1)
    },
  )
})

describe('comments', () => {
  const field = () => screen.getByPlaceholderText<HTMLInputElement>('Добавить комментарий…')
  const button = () => screen.getByRole('button', { name: 'Добавить' })

  it.each([
    ['the button', async () => userEvent.setup().click(button())],
    ['Enter', async () => fireEvent.keyDown(field(), { key: 'Enter' })],
  ])(
    'sends the trimmed comment by %s, empties the field and shows the new history',
    async (_n, send) => {
      const stored = await showCard({}, (_m, _p, body) => {
        const { text } = body as { text: string }
        stored.lead = {
          ...stored.lead!,
          activities: [
            ...stored.lead!.activities,
            { at: '2024-01-07T12:00:00', type: 'Комментарий', text },
          ],
        }
      })
      await userEvent.setup().type(field(), '  Клиент думает  ')
      await send()
      await settle()
      expect(writes()).toEqual([['POST', '/api/v1/leads/41/activities', { text: 'Клиент думает' }]])
      expect(field().value).toBe('')
      expect(screen.getByText('Клиент думает')).toBeInTheDocument()
      expect(screen.queryByRole('status')).toBeNull()
    },
  )

  it('does not send blanks, by the button or by Enter', async () => {
    await showCard()
    await userEvent.setup().type(field(), '   ')
    expect(button()).toBeDisabled()
    await fireEvent.keyDown(field(), { key: 'Enter' })
    expect(writes()).toEqual([])
  })

  it('sends one comment for Enter pressed twice quickly', async () => {
    const answer = pending()
    await showCard({}, () => answer.promise)
    await userEvent.setup().type(field(), 'Раз')
    await fireEvent.keyDown(field(), { key: 'Enter' })
    await fireEvent.keyDown(field(), { key: 'Enter' })
    expect(button()).toBeDisabled()
    answer.resolve(null)
    await settle()
    expect(writes()).toHaveLength(1)
  })

  it('keeps a refused comment in the field with the text in the error line', async () => {
    await showCard({}, () => Promise.reject('Сервер недоступен. Проверьте подключение.'))
    const user = userEvent.setup()
    await user.type(field(), 'Важное')
    await user.click(button())
    await settle()
    expect(screen.getByRole('alert')).toHaveTextContent('Сервер недоступен')
    expect(field().value).toBe('Важное')
    expect(button()).toBeEnabled()
  })
})
