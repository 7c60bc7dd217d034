import { fireEvent, render, screen, within } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { answerCommands, callsOf, pending, settle } from '../test/host'
import ClientCard from './ClientCard.svelte'
import ClientList from './ClientList.svelte'

vi.mock('../foundation/invoke', async (original) => ({
  ...(await original()),
  invokeCommand: vi.fn(),
}))

const CLIENT = {
  id: 5,
  name: 'Сергей Волков',
  phone: '+7 (918) 555-12-34' as string | null,
  email: null as string | null,
  notes: 'Звонить после 18:00' as string | null,
  leadCount: 0,
  createdAt: '2024-02-03T10:00:00',
  leads: [{ id: 41, status: 'Won', source: 'CIAN', createdAt: '2024-02-04T10:00:00' }],
}

const paths = () => callsOf('api_request').map((call) => call.path)
const cells = (row: HTMLElement) =>
  within(row)
    .getAllByRole('cell')
    .map((cell) => cell.textContent)

describe('ClientList', () => {
  function showList(answer: () => unknown = () => ({ items: [CLIENT], total: 45 })) {
    answerCommands({ api_request: answer })
    render(ClientList)
    return settle()
  }
  const search = () => screen.getByPlaceholderText('Поиск по имени/телефону…')

  it('loads page 1 without a search and shows each client', async () => {
    await showList()
    expect(paths()).toEqual(['/api/v1/clients?page=1&pageSize=20'])
    const row = screen.getAllByRole('row')[1]!
    expect(cells(row)).toEqual(['Сергей Волков', '+7 (918) 555-12-34', '—', '0', '03.02.2024'])
    expect(within(row).getByText('0')).toHaveClass('t-num')
    await userEvent.setup().click(row)
    expect(window.location.hash).toBe('#/clients/5')
  })

  it.each([
    [
      '"Найти"',
      '918 55',
      async () => userEvent.setup().click(screen.getByRole('button', { name: 'Найти' })),
      '/api/v1/clients?q=918+55&page=1&pageSize=20',
    ],
    [
      'Enter',
      'Волк',
      async () => fireEvent.keyDown(search(), { key: 'Enter' }),
      '/api/v1/clients?q=%D0%92%D0%BE%D0%BB%D0%BA&page=1&pageSize=20',
    ],
    [
      'blanks',
      '  ',
      async () => fireEvent.keyDown(search(), { key: 'Enter' }),
      '/api/v1/clients?q=++&page=1&pageSize=20',
    ],
  ])('searches by %s from page 1, and typing alone loads nothing', async (_n, text, send, path) => {
    await showList()
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: 'Вперёд →' }))
    await user.type(search(), text)
    expect(paths()).toHaveLength(2)
    await send()
    await settle()
    expect(paths().at(-1)).toBe(path)
    expect(screen.getByText('Стр. 1 из 3 · всего 45')).toBeInTheDocument()
  })

  it('pages through the search text the field holds now', async () => {
    await showList()
    const user = userEvent.setup()
    await user.type(search(), 'Анна')
    await user.click(screen.getByRole('button', { name: 'Вперёд →' }))
    expect(paths().at(-1)).toBe('/api/v1/clients?q=%D0%90%D0%BD%D0%BD%D0%B0&page=2&pageSize=20')
  })

  it('shows a refused first load with "Клиентов нет"', async () => {
    await showList(() => Promise.reject('Недостаточно прав: clients.view'))
    expect(screen.getByRole('alert')).toHaveTextContent('Недостаточно прав: clients.view')
    expect(screen.getByText('Клиентов нет')).toHaveClass('empty')
  })
})

describe('ClientCard', () => {
  function showCard(client: object | null = CLIENT, save: (body: unknown) => unknown = () => null) {
    answerCommands({
      api_request: ({ method, body }) => {
        if (method === 'PUT') return save(body)
        return client ?? Promise.reject('Клиент не найден')
      },
    })
    render(ClientCard, { id: 5 })
    return settle()
  }
  const saveButton = () => screen.getByRole('button', { name: /Сохранить|…/ })
  const field = (label: string) => screen.getByLabelText<HTMLInputElement>(label)

  it('fills the fields, lists the leads and opens one', async () => {
    await showCard({ ...CLIENT, phone: null })
    expect(paths()).toEqual(['/api/v1/clients/5'])
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Клиент #5')
    expect([
      field('Имя').value,
      field('Телефон').value,
      field('Email').value,
      field('Заметки').value,
    ]).toEqual(['Сергей Волков', '', '', 'Звонить после 18:00'])
    const row = screen.getAllByRole('row')[1]!
    expect(cells(row)).toEqual(['#41', 'Успех', 'ЦИАН', '04.02.2024'])
    expect(within(row).getByText('Успех')).toHaveClass('badge', 'ok')
    await userEvent.setup().click(row)
    expect(window.location.hash).toBe('#/leads/41')
  })

  it.each([[{ leads: [] }], [{ leads: null }]])('with %j shows "Заявок нет"', async (leads) => {
    await showCard({ ...CLIENT, ...leads })
    expect(screen.getByText('Заявок нет')).toHaveClass('muted')
  })

  it('shows only the error line, with "Сохранить" off, when the client cannot be loaded', async () => {
    await showCard(null)
    expect(screen.getByRole('alert')).toHaveTextContent('Клиент не найден')
    expect(screen.queryByLabelText('Имя')).toBeNull()
    expect(saveButton()).toBeDisabled()
  })

  it('sends the edited fields, cleared ones as null and an empty name as is', async () => {
    const answer = pending()
    const saved: unknown[] = []
    await showCard(CLIENT, (body) => {
      saved.push(body)
      return answer.promise
    })
    const user = userEvent.setup()
    await user.clear(field('Имя'))
    await user.clear(field('Телефон'))
    await user.type(field('Email'), 'sv@mail.ru')
    await user.clear(field('Заметки'))
    await user.click(saveButton())
    expect(saveButton()).toHaveTextContent('…')
    expect(saveButton()).toBeDisabled()
    answer.resolve(null)
    await settle()
    expect(saved).toEqual([{ name: '', phone: null, email: 'sv@mail.ru', notes: null }])
    expect(screen.getByText('Сохранено')).toHaveClass('success')
    expect(paths().filter((p) => p === '/api/v1/clients/5')).toHaveLength(2)
  })

  it('keeps the edits and shows the text when the save is refused', async () => {
    await showCard(CLIENT, () => Promise.reject('Имя клиента не может быть пустым'))
    const user = userEvent.setup()
    await user.clear(field('Имя'))
    await user.click(saveButton())
    await settle()
    expect(screen.getByRole('alert')).toHaveTextContent('Имя клиента не может быть пустым')
    expect(field('Имя').value).toBe('')
    expect(field('Заметки').value).toBe('Звонить после 18:00')
    expect(screen.queryByText('Сохранено')).toBeNull()
    expect(saveButton()).toHaveTextContent('Сохранить')
  })
})
