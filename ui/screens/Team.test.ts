import { fireEvent, render, screen, within } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { answerCommands, answerConfirm, callsOf, pending, settle } from '../test/host'
import { expectRefusalInDialog } from '../test/dialog'
import Team from './Team.svelte'
import type { MemberActivity, TeamMember } from './team/types'

vi.mock('../foundation/invoke', async (original) => ({
  ...(await original()),
  invokeCommand: vi.fn(),
}))

function member(id: number, fields: Partial<TeamMember> = {}): TeamMember {
  return {
    id,
    displayName: `Сотрудник ${id}`,
    firstName: null,
    lastName: null,
    email: `m${id}@tvrl-demo.ru`,
    phone: null,
    telegram: null,
    whatsApp: null,
    instagram: null,
    adminComment: null,
    roleCode: 'manager',
    roleName: 'Риелтор',
    officeId: null,
    officeName: null,
    isOfficeHead: false,
    status: 'Active',
    lastLoginAt: null,
    isOwner: false,
    isMe: false,
    ...fields,
  }
}

const OWNER = member(1, {
  displayName: 'Ольга Ковалёва',
  roleCode: 'owner',
  isOwner: true,
  officeName: 'Центральный офис',
})
const ME = member(2, { displayName: 'Андрей Петров', roleCode: 'admin', isMe: true })
const INVITED = member(3, {
  displayName: 'Наталья Орлова',
  roleCode: 'trainee',
  roleName: 'Стажёр',
  status: 'Invited',
})
const BLOCKED = member(4, {
  displayName: 'Алексей Кузнецов',
  status: 'Suspended',
  lastLoginAt: '2024-01-05T09:07:00',
})
const ROLES = [
  { code: 'admin', name: 'Администратор' },
  { code: 'manager', name: 'Риелтор' },
  { code: 'viewer', name: 'Наблюдатель' },
]
const OFFICES = [
  { id: 1, name: 'Центральный офис', phone: null, managerCount: 3 },
  { id: 2, name: 'Фестивальный' },
]

type Route = (body: unknown) => unknown
/** The server as the screen sees it: answers by "METHOD path"; a missing route is refused. */
function serve(routes: Record<string, Route>) {
  const all: Record<string, Route> = {
    'GET /api/v1/team/members': () => [OWNER, ME, INVITED, BLOCKED],
    'GET /api/v1/team/roles': () => ROLES,
    'GET /api/v1/offices': () => OFFICES,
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
const rowOf = async (name: string) => (await screen.findByText(name)).closest('tr')!

async function showTeam(routes: Record<string, Route> = {}) {
  serve(routes)
  render(Team)
  await screen.findByRole('table')
  return userEvent.setup()
}

describe('Team list', () => {
  it('loads members, roles and offices in turn and shows each member', async () => {
    await showTeam()
    expect(requests()).toEqual([
      'GET /api/v1/team/members',
      'GET /api/v1/team/roles',
      'GET /api/v1/offices',
    ])
    const cells = (row: HTMLElement) =>
      within(row)
        .getAllByRole('cell')
        .slice(0, 6)
        .map((cell) => cell.textContent?.trim())
    expect(cells(await rowOf('Ольга Ковалёва'))).toEqual([
      'Ольга Ковалёва владелец',
      'm1@tvrl-demo.ru',
      'Владелец',
      'Центральный офис',
      'Активен',
      '—',
    ])
    expect(cells(await rowOf('Алексей Кузнецов')).slice(3)).toEqual([
      '—',
      'Заблокирован',
      '05.01.2024, 09:07',
    ])
    expect(screen.getByText('Приглашён')).toHaveClass('badge', 'muted')
    expect(screen.getByText('Заблокирован')).toHaveClass('badge', 'bad')
  })

  it.each([
    ['the owner', 'Ольга Ковалёва', false, ['Изм.']],
    ['the signed-in user', 'Андрей Петров', true, ['Изм.']],
    ['an invited member', 'Наталья Орлова', true, ['Изм.', 'Пароль', 'Блок', '✕']],
    ['a blocked member', 'Алексей Кузнецов', true, ['Изм.', 'Пароль', 'Разбл.', '✕']],
  ])('the row of %s: role select %s, buttons %j', async (_who, name, hasSelect, buttons) => {
    await showTeam()
    const row = await rowOf(name)
    expect(within(row).queryByRole('combobox') !== null).toBe(hasSelect)
    expect(
      within(row)
        .getAllByRole('button')
        .map((b) => b.textContent?.trim()),
    ).toEqual(buttons)
  })

  it('a role missing from the role list leaves the select without a selection', async () => {
    await showTeam()
    const select = within(await rowOf('Наталья Орлова')).getByRole<HTMLSelectElement>('combobox')
    expect([select.selectedIndex, [...select.options].map((o) => o.text)]).toEqual([
      -1,
      ['Администратор', 'Риелтор', 'Наблюдатель'],
    ])
  })

  it.each([
    ['members', 'GET /api/v1/team/members', ['GET /api/v1/team/members'], 'Сотрудников нет'],
    [
      'roles',
      'GET /api/v1/team/roles',
      ['GET /api/v1/team/members', 'GET /api/v1/team/roles'],
      'Ольга Ковалёва',
    ],
  ])(
    'when the %s fail the error line says why and the load stops there',
    async (_what, failing, sent, shown) => {
      serve({
        [failing]: () => Promise.reject('Недостаточно прав: нужно право «Сотрудники — Просмотр»'),
      })
      render(Team)
      expect(await screen.findByRole('alert')).toHaveTextContent('Недостаточно прав')
      expect(requests()).toEqual(sent)
      expect(screen.getByText(shown)).toBeInTheDocument()
    },
  )

  it('a reload that answers after a newer one leaves the newer list shown', async () => {
    const slowRoles = pending<unknown>()
    const NEW = member(5, { displayName: 'Вера Новикова', status: 'Invited' })
    const lists = [
      [OWNER, ME, INVITED, BLOCKED],
      [OWNER, ME, INVITED],
      [OWNER, ME, INVITED, NEW],
    ]
    const roles = [() => ROLES, () => slowRoles.promise, () => ROLES]
    let loads = 0
    const user = await showTeam({
      'GET /api/v1/team/members': () => lists[loads]!,
      'GET /api/v1/team/roles': () => roles[loads++]!(),
      'DELETE /api/v1/team/4': () => null,
      'POST /api/v1/team/invite': () => ({ tempPassword: 'x7Kp-29Qa' }),
    })
    // The deletion's reload waits for its roles while the invitation's reload answers whole.
    answerConfirm(true)
    await user.click(screen.getByRole('button', { name: 'Удалить Алексей Кузнецов' }))
    await user.click(screen.getByRole('button', { name: '+ Пригласить' }))
    await user.type(screen.getByLabelText('Email *'), 'new@tvrl-demo.ru')
    await user.click(screen.getByRole('button', { name: 'Пригласить' }))
    expect(await screen.findByText('Вера Новикова')).toBeInTheDocument()
    slowRoles.resolve(ROLES)
    await settle()
    expect(screen.getByText('Вера Новикова')).toBeInTheDocument()
  })

  it('the member a search named is marked, brought into view and focused once, not again after a reload', async () => {
    // jsdom lays nothing out and has no scrolling of its own.
    const scrolled = vi.fn()
    Object.defineProperty(Element.prototype, 'scrollIntoView', {
      value: scrolled,
      configurable: true,
    })
    try {
      serve({ 'PATCH /api/v1/team/4/active': () => null })
      render(Team, { member: 4 })
      const row = await rowOf('Алексей Кузнецов')
      expect(row).toHaveClass('named')
      expect(row).toHaveAttribute('aria-current', 'true')
      expect(document.activeElement).toBe(row)
      expect(scrolled.mock.contexts).toEqual([row])
      expect(document.querySelectorAll('tr.named')).toHaveLength(1)

      await userEvent.setup().click(within(row).getByRole('button', { name: 'Разбл.' }))
      await settle()
      expect(requests().filter((r) => r === 'GET /api/v1/team/members')).toHaveLength(2)
      expect(await rowOf('Алексей Кузнецов')).toHaveClass('named')
      expect(scrolled).toHaveBeenCalledTimes(1)
    } finally {
      delete (Element.prototype as Partial<Element>).scrollIntoView
    }
  })

  it.each([[{}], [{ member: null }], [{ member: 99 }]])(
    'with %j no row is marked or focused',
    async (props) => {
      serve({})
      render(Team, props)
      await screen.findByRole('table')
      expect(document.querySelector('tr.named, [aria-current]')).toBeNull()
      expect(document.activeElement).toBe(document.body)
    },
  )

  it('without offices the office selects offer only "—" and nothing is said', async () => {
    const user = await showTeam({
      'GET /api/v1/offices': () => Promise.reject('сеть: нет соединения'),
    })
    await user.click(screen.getByRole('button', { name: '+ Пригласить' }))
    expect(
      [...screen.getByLabelText<HTMLSelectElement>('Офис').options].map((o) => o.text),
    ).toEqual(['—'])
    expect(screen.queryByRole('alert')).toBeNull()
  })
})

describe('Inviting', () => {
  it('sends the form, shows the password once and starts a fresh form with the last role', async () => {
    const user = await showTeam({
      'POST /api/v1/team/invite': () => ({ tempPassword: 'x7Kp-29Qa' }),
    })
    await user.click(screen.getByRole('button', { name: '+ Пригласить' }))
    const send = screen.getByRole('button', { name: 'Пригласить' })
    expect([
      screen.getByLabelText<HTMLSelectElement>('Роль').value,
      send.hasAttribute('disabled'),
    ]).toEqual(['viewer', true])
    await user.type(screen.getByLabelText('Email *'), 'new@tvrl-demo.ru')
    await user.type(screen.getByLabelText('Имя'), 'Вера')
    await user.selectOptions(screen.getByLabelText('Роль'), 'manager')
    await user.selectOptions(screen.getByLabelText('Офис'), '2')
    await user.type(screen.getByLabelText('Телефон'), '9123456789')
    await user.click(send)
    expect(callsOf('api_request').find(({ method }) => method === 'POST')?.body).toEqual({
      email: 'new@tvrl-demo.ru',
      firstName: 'Вера',
      lastName: null,
      roleCode: 'manager',
      phone: '+7 (912) 345-67-89',
      telegram: null,
      instagram: null,
      adminComment: null,
      officeId: 2,
      password: null,
    })
    const notice = await screen.findByText(/Доступ создан/)
    expect(notice).toHaveTextContent(
      'Доступ создан. Передайте сотруднику (new@tvrl-demo.ru): временный пароль x7Kp-29Qa',
    )
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(requests().filter((r) => r === 'GET /api/v1/team/members')).toHaveLength(2)
    await user.click(screen.getByRole('button', { name: '+ Пригласить' }))
    expect(screen.queryByText(/Доступ создан/)).toBeNull()
    expect([
      screen.getByLabelText<HTMLInputElement>('Email *').value,
      screen.getByLabelText<HTMLSelectElement>('Роль').value,
    ]).toEqual(['', 'viewer'])
  })

  it('a refused invitation keeps the dialog open and filled', async () => {
    const user = await showTeam({
      'POST /api/v1/team/invite': () => Promise.reject('Сотрудник с таким email уже есть.'),
    })
    await user.click(screen.getByRole('button', { name: '+ Пригласить' }))
    await user.type(screen.getByLabelText('Email *'), 'm2@tvrl-demo.ru')
    await user.type(screen.getByLabelText('Пароль (необязательно)'), ' secret ')
    await user.click(screen.getByRole('button', { name: 'Пригласить' }))
    await expectRefusalInDialog('Сотрудник с таким email уже есть.')
    expect(callsOf('api_request').find(({ method }) => method === 'POST')?.body).toMatchObject({
      password: ' secret ',
    })
    expect(screen.getByLabelText<HTMLInputElement>('Email *').value).toBe('m2@tvrl-demo.ru')
    expect(screen.queryByText(/Доступ создан/)).toBeNull()
  })

  it('cannot be sent while there is no role to choose', async () => {
    const user = await showTeam({ 'GET /api/v1/team/roles': () => null })
    await user.click(screen.getByRole('button', { name: '+ Пригласить' }))
    await user.type(screen.getByLabelText('Email *'), 'new@tvrl-demo.ru')
    expect(screen.getByRole('button', { name: 'Пригласить' })).toBeDisabled()
  })
})

describe('Changes on a row', () => {
  it.each([
    ['accepted', () => null, 'viewer', 'Роль обновлена', 2],
    [
      'refused',
      () => Promise.reject('Недостаточно прав: нужно право «Сотрудники — Назначение ролей»'),
      'admin',
      '',
      1,
    ],
  ])('a role change that is %s', async (_name, answer, shown, successText, loads) => {
    const user = await showTeam({ 'PATCH /api/v1/team/2/role': answer })
    const select = within(await rowOf('Андрей Петров')).getByRole<HTMLSelectElement>('combobox')
    await user.selectOptions(select, 'viewer')
    await settle()
    expect(callsOf('api_request').find(({ method }) => method === 'PATCH')?.body).toEqual({
      roleCode: 'viewer',
    })
    expect(select.value).toBe(shown)
    expect(document.querySelector('.success')?.textContent ?? '').toBe(successText)
    expect(requests().filter((r) => r === 'GET /api/v1/team/members')).toHaveLength(loads)
  })

  it.each([
    ['an invited member is blocked', 'Наталья Орлова', 'Блок', 3, false],
    ['a blocked member is unblocked', 'Алексей Кузнецов', 'Разбл.', 4, true],
  ])('%s without a question', async (_name, who, button, id, active) => {
    const confirm = answerConfirm(true)
    const user = await showTeam({ [`PATCH /api/v1/team/${id}/active`]: () => null })
    await user.click(within(await rowOf(who)).getByRole('button', { name: button }))
    await settle()
    expect(callsOf('api_request').find(({ method }) => method === 'PATCH')?.body).toEqual({
      active,
    })
    expect(confirm).not.toHaveBeenCalled()
    expect(requests().filter((r) => r === 'GET /api/v1/team/members')).toHaveLength(2)
  })

  it('a password reset names the stored e-mail and does not reload', async () => {
    const confirm = answerConfirm(true)
    const user = await showTeam({
      'POST /api/v1/team/4/reset-password': () => ({ tempPassword: 'Zq8-new' }),
    })
    await user.click(
      within(await rowOf('Алексей Кузнецов')).getByRole('button', { name: 'Пароль' }),
    )
    expect(confirm).toHaveBeenCalledWith('Сбросить пароль для Алексей Кузнецов?')
    expect(await screen.findByText(/Доступ создан/)).toHaveTextContent(
      '(m4@tvrl-demo.ru): временный пароль Zq8-new',
    )
    expect(callsOf('api_request').at(-1)).toEqual({
      method: 'POST',
      path: '/api/v1/team/4/reset-password',
      body: {},
    })
    await user.click(screen.getByRole('button', { name: 'Скрыть' }))
    expect(screen.queryByText(/Доступ создан/)).toBeNull()
  })

  it('a deletion asks first, then says so and reloads', async () => {
    const confirm = answerConfirm(true)
    const user = await showTeam({ 'DELETE /api/v1/team/3': () => null })
    await user.click(screen.getByRole('button', { name: 'Удалить Наталья Орлова' }))
    expect(confirm).toHaveBeenCalledWith('Удалить сотрудника Наталья Орлова?')
    expect(await screen.findByText('Сотрудник удалён')).toHaveClass('success')
    expect(requests().filter((r) => r === 'GET /api/v1/team/members')).toHaveLength(2)
  })

  it.each([['Пароль'], ['✕']])('declining the question of "%s" sends nothing', async (button) => {
    answerConfirm(false)
    const user = await showTeam()
    await user.click(within(await rowOf('Наталья Орлова')).getByText(button))
    expect(requests()).toHaveLength(3)
  })

  it('a refused deletion keeps the list and shows why', async () => {
    answerConfirm(true)
    const user = await showTeam({
      'DELETE /api/v1/team/3': () => Promise.reject('Нельзя удалить владельца агентства.'),
    })
    await user.click(screen.getByRole('button', { name: 'Удалить Наталья Орлова' }))
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Нельзя удалить владельца агентства.',
    )
    expect(screen.getByText('Наталья Орлова')).toBeInTheDocument()
    expect(requests()).toHaveLength(4)
  })
})

describe('Member dialog', () => {
  const PHONES = member(5, {
    displayName: 'Иван Смирнов',
    firstName: 'Иван',
    phone: '89123456789',
    whatsApp: '+49 151 2345678',
    officeId: 2,
    isOfficeHead: null,
    adminComment: 'Лучший по сделкам',
  })

  it('fills the form from the row, reformats a Russian phone and sends what it shows', async () => {
    const user = await showTeam({
      'GET /api/v1/team/members': () => [OWNER, PHONES],
      'GET /api/v1/team/5/activity': () => [],
      'PUT /api/v1/team/5/contacts': () => null,
    })
    await user.click(within(await rowOf('Иван Смирнов')).getByRole('button', { name: 'Изм.' }))
    expect(screen.getByRole('button', { name: 'Основные данные' })).toHaveClass('tab-btn', 'on')
    expect(screen.getByLabelText<HTMLInputElement>('Телефон').value).toBe('+7 (912) 345-67-89')
    await user.clear(screen.getByLabelText('Instagram'))
    await user.type(screen.getByLabelText('Instagram'), '@smirnov')
    await user.click(screen.getByRole('button', { name: 'Сохранить' }))
    expect(callsOf('api_request').find(({ method }) => method === 'PUT')?.body).toEqual({
      firstName: 'Иван',
      lastName: null,
      phone: '+7 (912) 345-67-89',
      telegram: null,
      whatsApp: '+49 151 2345678',
      instagram: '@smirnov',
      adminComment: 'Лучший по сделкам',
      officeId: 2,
      isOfficeHead: false,
    })
    expect(await screen.findByText('Сохранено')).toHaveClass('success')
    expect(screen.queryByRole('dialog')).toBeNull()
  })

  it('a refused save keeps the dialog open with what was typed', async () => {
    const user = await showTeam({
      'GET /api/v1/team/3/activity': () => [],
      'PUT /api/v1/team/3/contacts': () =>
        Promise.reject('Проверьте поля: «Телефон» — неверный номер.'),
    })
    await user.click(within(await rowOf('Наталья Орлова')).getByRole('button', { name: 'Изм.' }))
    await user.type(screen.getByLabelText('Фамилия'), 'Орлова')
    await user.click(screen.getByRole('button', { name: 'Сохранить' }))
    await expectRefusalInDialog('Проверьте поля: «Телефон» — неверный номер.')
    // The field named is marked and has the cursor; the screen's line under the layer takes nothing.
    const phone = within(screen.getByRole('dialog')).getByLabelText('Телефон')
    expect(phone).toHaveAttribute('aria-invalid', 'true')
    expect(phone).toHaveFocus()
    expect(screen.getByLabelText<HTMLInputElement>('Фамилия').value).toBe('Орлова')
    expect(requests().filter((r) => r === 'GET /api/v1/team/members')).toHaveLength(1)
  })

  it("shows only the latest member's journal when an earlier one answers late", async () => {
    const slow = pending<MemberActivity[]>()
    const user = await showTeam({
      'GET /api/v1/team/3/activity': () => slow.promise,
      'GET /api/v1/team/4/activity': () => [
        {
          action: 'login',
          entityType: null,
          title: null,
          details: null,
          occurredAt: '2024-01-05T09:07:00',
        },
      ],
    })
    await user.click(within(await rowOf('Наталья Орлова')).getByRole('button', { name: 'Изм.' }))
    await user.click(screen.getByRole('button', { name: 'Отмена' }))
    await user.click(within(await rowOf('Алексей Кузнецов')).getByRole('button', { name: 'Изм.' }))
    await user.click(screen.getByRole('button', { name: 'Журнал действий' }))
    await screen.findByText('Вход в систему')
    slow.resolve([
      {
        action: 'delete',
        entityType: 'lead',
        title: 'Чужая заявка',
        details: null,
        occurredAt: '2024-01-06T10:00:00',
      },
    ])
    await settle()
    expect(
      screen.getAllByRole('listitem').map((row) => row.textContent?.replace(/\s+/g, ' ').trim()),
    ).toEqual(['🔑 Вход в систему 05.01.2024, 09:07'])
  })

  it.each([
    [
      'a status change with its new status',
      { action: 'status', entityType: 'lead', title: 'Ольга Петрова', details: 'Успех' },
      '🔁 Сменил статус заявку «Ольга Петрова» → Успех',
    ],
    [
      'details of another action are left out',
      { action: 'update', entityType: 'object', title: 'Кв. 45 м²', details: 'Успех' },
      '✏️ Изменил объект «Кв. 45 м²»',
    ],
    [
      'an unknown entity shows no noun',
      { action: 'create', entityType: 'invoice', title: null, details: null },
      '➕ Создал',
    ],
    [
      'an unknown action shows its code',
      { action: 'export', entityType: null, title: 'Отчёт', details: null },
      '• export «Отчёт»',
    ],
  ])('a journal row: %s', async (_name, entry, text) => {
    const user = await showTeam({
      'GET /api/v1/team/3/activity': () => [{ ...entry, occurredAt: '2024-01-05T09:07:00' }],
    })
    await user.click(within(await rowOf('Наталья Орлова')).getByRole('button', { name: 'Изм.' }))
    await user.click(screen.getByRole('button', { name: 'Журнал действий' }))
    const row = await screen.findByRole('listitem')
    expect(row.textContent?.replace(/\s+/g, ' ').trim()).toBe(`${text} 05.01.2024, 09:07`)
  })

  it('an unavailable journal reads as an empty one and "Закрыть" sends nothing', async () => {
    const user = await showTeam({
      'GET /api/v1/team/3/activity': () => Promise.reject('сеть: нет соединения'),
    })
    await user.click(within(await rowOf('Наталья Орлова')).getByRole('button', { name: 'Изм.' }))
    await user.click(screen.getByRole('button', { name: 'Журнал действий' }))
    expect(await screen.findByText('Действий пока нет.')).toBeInTheDocument()
    expect(screen.queryByRole('alert')).toBeNull()
    await fireEvent.click(screen.getByText('Закрыть'))
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(requests()).toHaveLength(4)
  })
})
