import { render, screen, within } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { answerCommands, answerConfirm, callsOf, pending, settle } from '../test/host'
import { expectRefusalInDialog } from '../test/dialog'
import Offices from './Offices.svelte'

vi.mock('../foundation/invoke', async (original) => ({
  ...(await original()),
  invokeCommand: vi.fn(),
}))

const CENTRAL = {
  id: 1,
  name: 'Центральный офис',
  phone: '+7 (861) 200-10-10',
  isHeadOffice: true,
  headUserId: 3,
  managerCount: 6,
}
const FEST = {
  id: 2,
  name: 'Офис «Фестивальный»',
  phone: null,
  isHeadOffice: false,
  headUserId: null,
  managerCount: 0,
}
const STAFF = [
  { id: 3, name: 'Марина Соколова' },
  { id: 4, name: 'Дмитрий Волков' },
]

type Route = (body: unknown) => unknown
function serve(routes: Record<string, Route> = {}) {
  const all: Record<string, Route> = {
    'GET /api/v1/offices': () => [CENTRAL, FEST],
    'GET /api/v1/team': () => STAFF,
    'GET /api/v1/offices/1': () => CENTRAL,
    'GET /api/v1/offices/2': () => FEST,
    ...routes,
  }
  answerCommands({
    api_request: ({ method, path, body }) => {
      const route = all[`${method} ${path}`]
      if (!route) throw `нет ответа на ${method} ${path}`
      return route(body)
    },
  })
}

const requests = () => callsOf('api_request').map(({ method, path }) => `${method} ${path}`)
const sent = (method: string) => callsOf('api_request').find((call) => call.method === method)
const rowOf = async (name: string) => (await screen.findByText(name)).closest('tr')!

async function showOffices(routes: Record<string, Route> = {}) {
  serve(routes)
  render(Offices)
  await screen.findByRole('table')
  return userEvent.setup()
}

describe('Offices', () => {
  it('lists the offices with the head office marked, then reads the staff', async () => {
    await showOffices()
    expect(requests()).toEqual(['GET /api/v1/offices', 'GET /api/v1/team'])
    const rows = screen.getAllByRole('row').slice(1)
    expect(
      rows.map((row) =>
        within(row)
          .getAllByRole('cell')
          .slice(0, 3)
          .map((c) => c.textContent?.trim()),
      ),
    ).toEqual([
      ['Центральный офис головной', '+7 (861) 200-10-10', '6'],
      ['Офис «Фестивальный»', '—', '0'],
    ])
  })

  it.each([
    ['an empty list', () => null, 'Офисов нет', ['GET /api/v1/offices', 'GET /api/v1/team']],
    [
      'a refused list',
      () => Promise.reject('Недостаточно прав: нужно право «Офисы — Просмотр»'),
      'Недостаточно прав',
      ['GET /api/v1/offices'],
    ],
  ])('%s', async (_name, answer, text, sentRequests) => {
    serve({ 'GET /api/v1/offices': answer })
    render(Offices)
    expect(await screen.findByText(new RegExp(text))).toBeInTheDocument()
    expect(requests()).toEqual(sentRequests)
  })

  it('creates an office: empty phone and no head are sent as null', async () => {
    const user = await showOffices({ 'POST /api/v1/offices': () => ({ id: 9 }) })
    await user.click(screen.getByRole('button', { name: '+ Новый офис' }))
    expect(screen.getByRole('dialog', { name: 'Новый офис' })).toBeInTheDocument()
    const save = screen.getByRole('button', { name: 'Сохранить' })
    expect(save).toBeDisabled()
    await user.type(screen.getByLabelText('Название *'), 'Офис в Сочи')
    await user.click(screen.getByLabelText('Головной офис'))
    await user.click(save)
    expect(sent('POST')?.body).toEqual({
      name: 'Офис в Сочи',
      isHeadOffice: true,
      phone: null,
      headUserId: null,
    })
    expect(await screen.findByText('Сохранено')).toHaveClass('success')
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(requests().filter((r) => r === 'GET /api/v1/offices')).toHaveLength(2)
  })

  it('edits an office read afresh and sends the chosen head as a number', async () => {
    const user = await showOffices({ 'PUT /api/v1/offices/1': () => null })
    await user.click(within(await rowOf('Центральный офис')).getByRole('button', { name: 'Изм.' }))
    const dialog = await screen.findByRole('dialog', { name: 'Офис' })
    expect(requests()).toContain('GET /api/v1/offices/1')
    expect(within(dialog).getByLabelText<HTMLSelectElement>('Руководитель').value).toBe('3')
    await user.selectOptions(within(dialog).getByLabelText('Руководитель'), '4')
    await user.click(within(dialog).getByRole('button', { name: 'Сохранить' }))
    expect(sent('PUT')?.body).toEqual({
      name: 'Центральный офис',
      isHeadOffice: true,
      phone: '+7 (861) 200-10-10',
      headUserId: 4,
    })
  })

  it('a head missing from the staff leaves the picker without a selection; without staff only "—"', async () => {
    const user = await showOffices({
      'GET /api/v1/team': () => Promise.reject('сеть: нет соединения'),
    })
    await user.click(within(await rowOf('Центральный офис')).getByRole('button', { name: 'Изм.' }))
    const head = await screen.findByLabelText<HTMLSelectElement>('Руководитель')
    expect([head.selectedIndex, [...head.options].map((o) => o.text)]).toEqual([-1, ['—']])
    expect(screen.queryByRole('alert')).toBeNull()
  })

  it('an office that cannot be read opens no dialog', async () => {
    const user = await showOffices({
      'GET /api/v1/offices/2': () => Promise.reject('Запись не найдена.'),
    })
    await user.click(
      within(await rowOf('Офис «Фестивальный»')).getByRole('button', { name: 'Изм.' }),
    )
    expect(await screen.findByRole('alert')).toHaveTextContent('Запись не найдена.')
    expect(screen.queryByRole('dialog')).toBeNull()
  })

  it('a refused save keeps the dialog open and filled', async () => {
    const user = await showOffices({
      'POST /api/v1/offices': () => Promise.reject('Укажите название офиса.'),
    })
    await user.click(screen.getByRole('button', { name: '+ Новый офис' }))
    await user.type(screen.getByLabelText('Название *'), ' ')
    await user.type(screen.getByLabelText('Телефон'), '200-30-30')
    await user.click(screen.getByRole('button', { name: 'Сохранить' }))
    await expectRefusalInDialog('Укажите название офиса.')
    expect(screen.getByLabelText<HTMLInputElement>('Телефон').value).toBe('200-30-30')
  })

  it.each([
    [
      'confirmed',
      true,
      'Офис удалён',
      ['DELETE /api/v1/offices/2', 'GET /api/v1/offices', 'GET /api/v1/team'],
    ],
    ['declined', false, null, []],
  ])('a deletion %s', async (_name, ok, text, after) => {
    const confirm = answerConfirm(ok)
    const user = await showOffices({ 'DELETE /api/v1/offices/2': () => null })
    await user.click(screen.getByRole('button', { name: 'Удалить офис Офис «Фестивальный»' }))
    expect(confirm).toHaveBeenCalledWith('Удалить офис «Офис «Фестивальный»»?')
    if (text) expect(await screen.findByText(text)).toHaveClass('success')
    expect(requests().slice(2)).toEqual(after)
  })

  it('a refused deletion shows why and keeps the list', async () => {
    answerConfirm(true)
    const user = await showOffices({
      'DELETE /api/v1/offices/1': () =>
        Promise.reject('В офисе есть сотрудники (6): переведите их в другой офис.'),
    })
    await user.click(screen.getByRole('button', { name: 'Удалить офис Центральный офис' }))
    expect(await screen.findByRole('alert')).toHaveTextContent('В офисе есть сотрудники (6)')
    expect(screen.getByText('Центральный офис')).toBeInTheDocument()
  })

  it('a reload that answers after a newer one leaves the newer list shown', async () => {
    answerConfirm(true)
    const slow = pending<unknown>()
    const NORTH = { ...FEST, id: 9, name: 'Офис «Северный»' }
    const lists = [() => [CENTRAL, FEST], () => slow.promise, () => [CENTRAL, FEST, NORTH]]
    let loads = 0
    const user = await showOffices({
      'GET /api/v1/offices': () => lists[loads++]!(),
      'DELETE /api/v1/offices/2': () => null,
      'POST /api/v1/offices': () => ({ id: 9 }),
    })
    // The deletion's reload is still on its way when the new office's reload answers.
    await user.click(screen.getByRole('button', { name: 'Удалить офис Офис «Фестивальный»' }))
    await user.click(screen.getByRole('button', { name: '+ Новый офис' }))
    await user.type(screen.getByLabelText('Название *'), 'Офис «Северный»')
    await user.click(screen.getByRole('button', { name: 'Сохранить' }))
    expect(await screen.findByText('Офис «Северный»')).toBeInTheDocument()
    slow.resolve([CENTRAL])
    await settle()
    expect(screen.getByText('Офис «Северный»')).toBeInTheDocument()
    expect(screen.getAllByRole('row')).toHaveLength(4)
  })
})
