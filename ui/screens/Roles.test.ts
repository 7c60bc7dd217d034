import { fireEvent, render, screen, within } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { answerCommands, callsOf, pending, settle } from '../test/host'
import { expectRefusalInDialog } from '../test/dialog'
import Roles from './Roles.svelte'
import type { Role } from './roles/types'

vi.mock('../foundation/invoke', async (original) => ({
  ...(await original()),
  invokeCommand: vi.fn(),
}))

const MANAGER: Role = { id: 4, code: 'manager', name: 'Риелтор', isSystem: true, memberCount: 4 }
const TRAINEE: Role = { id: 7, code: 'trainee', name: 'Стажёр', isSystem: false, memberCount: 1 }
const PERMISSIONS = { 'leads.view': 2, 'users.view': 1, 'offices.view': 3 }

type Route = (body: unknown) => unknown
function serve(routes: Record<string, Route> = {}) {
  const all: Record<string, Route> = {
    'GET /api/v1/roles': () => [MANAGER, TRAINEE],
    'GET /api/v1/roles/4': () => ({ ...MANAGER, permissions: PERMISSIONS }),
    'GET /api/v1/roles/7': () => ({ ...TRAINEE, permissions: {} }),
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
const patches = () =>
  callsOf('api_request')
    .filter(({ method }) => method === 'PATCH')
    .map(({ body }) => body)
const roleButton = (name: RegExp) => screen.findByRole('button', { name })

async function showRole(routes: Record<string, Route> = {}, role = /^Риелтор/) {
  serve(routes)
  render(Roles)
  const user = userEvent.setup()
  await user.click(await roleButton(role))
  await screen.findByRole('heading', { level: 2 })
  return user
}

describe('Roles list', () => {
  it('lists the roles, system ones marked, custom ones under their name, nothing selected yet', async () => {
    serve()
    render(Roles)
    await roleButton(/^Стажёр/)
    const buttons = [...document.querySelectorAll('.navlink')]
    expect(buttons.map((b) => b.textContent?.replace(/\s+/g, ' ').trim())).toEqual([
      'Риелтор · системная 4',
      'Стажёр 1',
    ])
    expect(screen.getByText('Выберите роль слева')).toHaveClass('empty')
    expect(requests()).toEqual(['GET /api/v1/roles'])
  })

  it('an unavailable list says why and shows no roles', async () => {
    serve({
      'GET /api/v1/roles': () => Promise.reject('Недостаточно прав: нужно право «Роли — Просмотр»'),
    })
    render(Roles)
    expect(await screen.findByRole('alert')).toHaveTextContent('Недостаточно прав')
    expect(document.querySelector('.navlink')).toBeNull()
  })
})

describe('Permission matrix', () => {
  it('shows every group of the catalogue with a select for scoped permissions and a box for the others', async () => {
    await showRole()
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent('Риелтор · системная')
    expect(screen.getByText(/Системная роль — права заданы по умолчанию/)).toHaveClass('notice')
    expect(screen.getAllByRole('heading', { level: 3 })).toHaveLength(14)
    expect([
      screen.getAllByRole('combobox').length,
      screen.getAllByRole('checkbox').length,
    ]).toEqual([25, 39])
    expect(await roleButton(/^Риелтор/)).toHaveClass('active')
  })

  it.each([
    ['a scoped level', 'combobox', 'Заявки: Просмотр', '2'],
    ['a missing scoped key', 'combobox', 'Заявки: Удаление', '0'],
    ['an on/off key stored as 1', 'checkbox', 'Сотрудники: Просмотр', true],
    ['a missing on/off key', 'checkbox', 'Роли: Просмотр', false],
  ])('%s shows as %s', async (_name, kind, control, shown) => {
    await showRole()
    const element = screen.getByRole<HTMLSelectElement & HTMLInputElement>(kind, { name: control })
    expect(kind === 'combobox' ? element.value : element.checked).toBe(shown)
  })

  it('a box sends 0 when cleared and 3 when ticked again; a select sends its level', async () => {
    const user = await showRole({ 'PATCH /api/v1/roles/4/permission': () => null })
    const box = screen.getByRole('checkbox', { name: 'Сотрудники: Просмотр' })
    await user.click(box)
    await settle()
    await user.click(box)
    await user.selectOptions(screen.getByRole('combobox', { name: 'Заявки: Назначение' }), 'Офис')
    await settle()
    expect(patches()).toEqual([
      { key: 'users.view', scope: 0 },
      { key: 'users.view', scope: 3 },
      { key: 'leads.assign', scope: 2 },
    ])
    expect(box).toBeChecked()
    expect(screen.getByText('Право обновлено')).toHaveClass('success')
  })

  it.each([
    ['select', 'combobox', 'Заявки: Просмотр', '2'],
    ['box', 'checkbox', 'Офисы: Просмотр', true],
  ])('a refused change leaves the %s at the stored level', async (_name, kind, control, stored) => {
    const user = await showRole({
      'PATCH /api/v1/roles/4/permission': () =>
        Promise.reject('Нельзя менять права системной роли «Владелец».'),
    })
    const element = screen.getByRole<HTMLSelectElement & HTMLInputElement>(kind, { name: control })
    if (kind === 'combobox') await user.selectOptions(element, 'Нет')
    else await user.click(element)
    expect(await screen.findByRole('alert')).toHaveTextContent('Нельзя менять права системной роли')
    expect(kind === 'combobox' ? element.value : element.checked).toBe(stored)
  })

  it('shows only the role clicked last when an earlier one answers late', async () => {
    const slow = pending<Role>()
    const user = await showRole({ 'GET /api/v1/roles/4': () => slow.promise }, /^Стажёр/)
    await user.click(await roleButton(/^Риелтор/))
    await user.click(await roleButton(/^Стажёр/))
    await settle()
    slow.resolve({ ...MANAGER, permissions: PERMISSIONS })
    await settle()
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent('Стажёр')
    expect(await roleButton(/^Стажёр/)).toHaveClass('active')
    expect(screen.queryByRole('status', { name: 'Загрузка' })).toBeNull()
  })

  it('a role that cannot be loaded keeps the one shown', async () => {
    const user = await showRole({
      'GET /api/v1/roles/7': () => Promise.reject('Запись не найдена.'),
    })
    await user.click(await roleButton(/^Стажёр/))
    expect(await screen.findByRole('alert')).toHaveTextContent('Запись не найдена.')
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent('Риелтор')
  })
})

describe('Creating a role', () => {
  it.each([
    ['an empty role', '— пустая роль —', null],
    ['a copy', 'Риелтор', 4],
  ])('%s is created, listed and selected', async (_name, source, copyFromRoleId) => {
    const NEW: Role = {
      id: 8,
      code: 'custom_8',
      name: 'Ипотечный брокер',
      isSystem: false,
      memberCount: 0,
    }
    let created = false
    serve({
      'POST /api/v1/roles': () => ((created = true), NEW),
      'GET /api/v1/roles': () => (created ? [MANAGER, TRAINEE, NEW] : [MANAGER, TRAINEE]),
      'GET /api/v1/roles/8': () => ({ ...NEW, permissions: { 'leads.view': 1 } }),
    })
    render(Roles)
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: '+ Новая роль' }))
    expect(screen.getByRole('button', { name: 'Создать' })).toBeDisabled()
    await user.type(screen.getByLabelText('Название *'), 'Ипотечный брокер')
    await user.selectOptions(screen.getByLabelText('Скопировать права из'), source)
    await user.click(screen.getByRole('button', { name: 'Создать' }))
    expect(await screen.findByRole('heading', { level: 2 })).toHaveTextContent('Ипотечный брокер')
    expect(callsOf('api_request').find(({ method }) => method === 'POST')?.body).toEqual({
      name: 'Ипотечный брокер',
      copyFromRoleId,
    })
    expect(requests()).toEqual([
      'GET /api/v1/roles',
      'POST /api/v1/roles',
      'GET /api/v1/roles',
      'GET /api/v1/roles/8',
    ])
    await user.click(screen.getByRole('button', { name: '+ Новая роль' }))
    expect(screen.getByLabelText<HTMLInputElement>('Название *').value).toBe('')
  })

  it('selects nothing when the new list lacks the created role', async () => {
    serve({ 'POST /api/v1/roles': () => ({ id: 99 }) })
    render(Roles)
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: '+ Новая роль' }))
    await user.type(screen.getByLabelText('Название *'), 'Призрак')
    await user.click(screen.getByRole('button', { name: 'Создать' }))
    await settle()
    expect(requests()).toEqual(['GET /api/v1/roles', 'POST /api/v1/roles', 'GET /api/v1/roles'])
    expect(screen.getByText('Выберите роль слева')).toBeInTheDocument()
  })

  it('a refused creation keeps the dialog open and filled', async () => {
    serve({ 'POST /api/v1/roles': () => Promise.reject('Роль с таким названием уже есть.') })
    render(Roles)
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: '+ Новая роль' }))
    await user.type(screen.getByLabelText('Название *'), 'Стажёр')
    await fireEvent.click(screen.getByRole('button', { name: 'Создать' }))
    await expectRefusalInDialog('Роль с таким названием уже есть.')
    expect(
      within(screen.getByRole('dialog')).getByLabelText<HTMLInputElement>('Название *').value,
    ).toBe('Стажёр')
  })
})
