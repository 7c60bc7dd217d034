import { fireEvent, render, screen, within } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { answerCommands, callsOf, pending, settle } from '../test/host'
import { expectRefusalInDialog } from '../test/dialog'
import LeadList from './LeadList.svelte'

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
  phone: '+7 (912) 345-67-89',
  email: null,
  message: null,
  source: 'Avito',
  status: 'InProgress',
  assignedManagerId: 7,
  objectId: null,
  createdAt: '2024-01-05T09:07:00',
}

type Answer = (path: string, body: unknown) => unknown

/** The server: the staff directory, pages of `total` leads, and whatever `other` answers. */
function serve(total: number, other: Answer = () => undefined, team: () => unknown = () => STAFF) {
  return answerCommands({
    api_request: ({ method, path, body }) => {
      if (path === '/api/v1/team') return team()
      if (method === 'GET') return { items: total ? [LEAD] : [], total }
      return other(String(path), body)
    },
  })
}

const paths = () => callsOf('api_request').map((call) => `${call.method} ${call.path}`)
const cells = (row: HTMLElement) =>
  within(row)
    .getAllByRole('cell')
    .map((cell) => cell.textContent)

async function showList(total = 1, other?: Answer) {
  serve(total, other)
  render(LeadList)
  await settle()
}

describe('LeadList', () => {
  it('asks for the staff, then page 1, and shows each lead with names and labels', async () => {
    const unknown = {
      ...LEAD,
      id: 42,
      phone: null,
      source: 'Fax',
      status: 'Odd',
      assignedManagerId: 99,
    }
    answerCommands({
      api_request: ({ path }) =>
        path === '/api/v1/team' ? STAFF : { items: [LEAD, unknown], total: 2 },
    })
    render(LeadList)
    const rows = (await screen.findAllByRole('row')).slice(1)
    expect(paths()).toEqual(['GET /api/v1/team', 'GET /api/v1/leads?page=1&pageSize=20'])
    expect(rows.map(cells)).toEqual([
      [
        'Ольга Петрова',
        '+7 (912) 345-67-89',
        'Авито',
        'В работе',
        'Иван Смирнов',
        '05.01.2024, 09:07',
      ],
      ['Ольга Петрова', '—', 'Fax', 'Odd', '—', '05.01.2024, 09:07'],
    ])
    expect(within(rows[1]!).getByText('Odd')).toHaveClass('badge', 'muted')
    await userEvent.setup().click(rows[1]!)
    expect(window.location.hash).toBe('#/leads/42')
  })

  it('carries on without names when the staff directory fails', async () => {
    serve(1, undefined, () => Promise.reject('Недостаточно прав: team.view'))
    render(LeadList)
    const row = (await screen.findAllByRole('row'))[1]!
    expect(cells(row)[4]).toBe('—')
    expect(
      screen.getByRole('combobox', { name: 'Менеджер' }).querySelectorAll('option'),
    ).toHaveLength(1)
    expect(screen.queryByRole('alert')).toBeNull()
  })

  it.each([
    ['a status', 'Статус', 'Won', '/api/v1/leads?status=Won&page=1&pageSize=20'],
    ['a manager', 'Менеджер', '7', '/api/v1/leads?manager=7&page=1&pageSize=20'],
  ])('choosing %s on page 3 loads page 1 with it', async (_name, filter, value, path) => {
    await showList(100)
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: 'Вперёд →' }))
    await user.click(screen.getByRole('button', { name: 'Вперёд →' }))
    expect(await screen.findByText('Стр. 3 из 5 · всего 100')).toBeInTheDocument()
    await user.selectOptions(screen.getByRole('combobox', { name: filter }), value)
    await settle()
    expect(paths().at(-1)).toBe(`GET ${path}`)
    expect(screen.getByText('Стр. 1 из 5 · всего 100')).toBeInTheDocument()
  })

  it.each([
    [0, null],
    [20, null],
    [21, 'Стр. 1 из 2 · всего 21'],
  ])('a total of %i shows the pager %j', async (total, pager) => {
    await showList(total)
    expect(document.querySelector('.pager')?.querySelector('span')?.textContent ?? null).toBe(pager)
    if (total === 0) expect(screen.getByText('Заявок нет')).toHaveClass('empty')
  })

  it('shows a failed load in the error line, keeps the rows, and a later load clears it', async () => {
    let fail = false
    answerCommands({
      api_request: ({ path }) => {
        if (path === '/api/v1/team') return STAFF
        if (fail) return Promise.reject('Сервер недоступен. Проверьте подключение.')
        return { items: [LEAD], total: 60 }
      },
    })
    render(LeadList)
    const user = userEvent.setup()
    await user.click(await screen.findByRole('button', { name: 'Вперёд →' }))
    fail = true
    await user.click(screen.getByRole('button', { name: 'Вперёд →' }))
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Сервер недоступен. Проверьте подключение.',
    )
    expect(screen.getByText('Ольга Петрова')).toBeInTheDocument()
    expect(screen.getByText('Стр. 2 из 3 · всего 60')).toBeInTheDocument()
    fail = false
    await user.click(screen.getByRole('button', { name: '← Назад' }))
    await settle()
    expect(screen.queryByRole('alert')).toBeNull()
  })
})

describe('creating a lead', () => {
  const open = async () => {
    await userEvent.setup().click(screen.getByRole('button', { name: '+ Новая заявка' }))
    return screen.getByRole('dialog', { name: 'Новая заявка' })
  }

  it('starts with the defaults and "Создать" off until a name is typed (blanks count)', async () => {
    await showList()
    const dialog = await open()
    expect(within(dialog).getByLabelText<HTMLSelectElement>('Источник').value).toBe('Manual')
    expect(within(dialog).getByLabelText<HTMLSelectElement>('Менеджер').value).toBe('')
    expect(
      within(dialog).getByRole('checkbox', { name: 'Согласие на обработку ПДн' }),
    ).toBeChecked()
    const create = within(dialog).getByRole('button', { name: 'Создать' })
    expect(create).toBeDisabled()
    await userEvent.setup().type(within(dialog).getByLabelText('Имя клиента *'), '  ')
    expect(create).toBeEnabled()
  })

  it.each([
    [
      'only a name of blanks',
      { name: '  ' },
      {
        contactName: '  ',
        phone: null,
        email: null,
        message: null,
        source: 'Manual',
        consentGiven: true,
        assignedManagerId: null,
      },
    ],
    [
      'every field, consent withdrawn',
      {
        name: 'Пётр',
        phone: '89185550011',
        email: 'p@mail.ru',
        message: 'Нужна двушка',
        source: 'Phone',
        manager: '3',
        consent: false,
      },
      {
        contactName: 'Пётр',
        phone: '+7 (918) 555-00-11',
        email: 'p@mail.ru',
        message: 'Нужна двушка',
        source: 'Phone',
        consentGiven: false,
        assignedManagerId: 3,
      },
    ],
  ])('with %s sends exactly the form', async (_name, typed, sent) => {
    const created: unknown[] = []
    await showList(1, (_path, body) => void created.push(body))
    const dialog = await open()
    const user = userEvent.setup()
    await user.type(within(dialog).getByLabelText('Имя клиента *'), typed.name)
    if ('phone' in typed) {
      await user.type(within(dialog).getByLabelText('Телефон'), typed.phone)
      await user.type(within(dialog).getByLabelText('Email'), typed.email)
      await user.type(within(dialog).getByLabelText('Сообщение'), typed.message)
      await user.selectOptions(within(dialog).getByLabelText('Источник'), typed.source)
      await user.selectOptions(within(dialog).getByLabelText('Менеджер'), typed.manager)
      await user.click(within(dialog).getByRole('checkbox'))
    }
    await user.click(within(dialog).getByRole('button', { name: 'Создать' }))
    expect(created).toEqual([{ ...sent, objectId: null }])
  })

  it('on success closes, says so, resets the form and reloads the same page and filter', async () => {
    const answer = pending()
    await showList(100, () => answer.promise)
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: 'Вперёд →' }))
    await user.selectOptions(screen.getByRole('combobox', { name: 'Статус' }), 'New')
    await user.click(screen.getByRole('button', { name: 'Вперёд →' }))
    const dialog = await open()
    await user.type(within(dialog).getByLabelText('Имя клиента *'), 'Пётр')
    await user.click(within(dialog).getByRole('button', { name: 'Создать' }))
    expect(within(dialog).getByRole('button', { name: 'Создание…' })).toBeDisabled()
    answer.resolve(null)
    expect(await screen.findByText('Заявка создана')).toHaveClass('success')
    expect(screen.queryByRole('dialog')).toBeNull()
    await settle()
    expect(paths().at(-1)).toBe('GET /api/v1/leads?status=New&page=2&pageSize=20')
    expect(within(await open()).getByLabelText<HTMLInputElement>('Имя клиента *').value).toBe('')
  })

  it('when refused keeps the dialog open and filled and shows the text', async () => {
    await showList(1, () => Promise.reject('Укажите телефон или e-mail'))
    const dialog = await open()
    const user = userEvent.setup()
    await user.type(within(dialog).getByLabelText('Имя клиента *'), 'Пётр')
    await user.click(within(dialog).getByRole('button', { name: 'Создать' }))
    await expectRefusalInDialog('Укажите телефон или e-mail')
    expect(within(dialog).getByLabelText<HTMLInputElement>('Имя клиента *').value).toBe('Пётр')
    expect(within(dialog).getByRole('button', { name: 'Создать' })).toBeEnabled()
    expect(screen.queryByText('Заявка создана')).toBeNull()
  })

  it.each([
    ['"×"', () => screen.getByRole('button', { name: 'Закрыть' })],
    ['"Отмена"', () => screen.getByRole('button', { name: 'Отмена' })],
    ['the backdrop', () => document.querySelector<HTMLElement>('.modal-bg')!],
  ])('%s closes without sending and keeps what was typed', async (_name, target) => {
    await showList()
    const user = userEvent.setup()
    await user.type(within(await open()).getByLabelText('Имя клиента *'), 'Пётр')
    const element = target()
    await fireEvent.mouseDown(element)
    await fireEvent.click(element)
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(paths().filter((p) => p.startsWith('POST'))).toEqual([])
    expect(within(await open()).getByLabelText<HTMLInputElement>('Имя клиента *').value).toBe(
      'Пётр',
    )
  })
})
