import { render, screen, within } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { answerCommands, answerConfirm, callsOf, settle } from '../test/host'
import { expectRefusalInDialog } from '../test/dialog'
import Tasks from './Tasks.svelte'
import { instantOf, localDateTimeOf, type Task } from './tasks'

vi.mock('../foundation/invoke', async (original) => ({
  ...(await original()),
  invokeCommand: vi.fn(),
}))

const STAFF = [
  { id: 3, name: 'Анна Козлова' },
  { id: 7, name: 'Иван Смирнов' },
]

const TASK: Task = {
  id: 9,
  title: 'Позвонить собственнику',
  description: null,
  priority: 'High',
  status: 'New',
  dueAt: '2024-03-05T06:30:00.000Z',
  assignedToUserId: 7,
  relatedObjectId: null,
}

type Write = (method: string, path: string, body: unknown) => unknown

/** A server with `total` tasks (the page holds `rows`); `write` answers every change. */
function serve(
  rows: Task[],
  total: number | (() => number),
  write: Write = () => null,
  staff: object[] = STAFF,
) {
  answerCommands({
    api_request: ({ method, path, body }) => {
      if (path === '/api/v1/team') return staff
      if (method === 'GET')
        return { items: rows, total: typeof total === 'number' ? total : total() }
      return write(String(method), String(path), body)
    },
  })
}

const gets = () =>
  callsOf('api_request')
    .filter((c) => c.method === 'GET' && c.path !== '/api/v1/team')
    .map((c) => c.path)
const writes = () =>
  callsOf('api_request')
    .filter((c) => c.method !== 'GET')
    .map((c) => [c.method, c.path, c.body])

async function showTasks(
  rows: Task[] = [TASK],
  total: number | (() => number) = rows.length,
  write?: Write,
  staff?: object[],
) {
  serve(rows, total, write, staff)
  render(Tasks)
  await settle()
}

describe('deadline forms', () => {
  it.each([
    ['05.03.2024 09:30', '2024-03-05T06:30:00.000Z', '05.03.2024 09:30'],
    ['01.01.2024 01:05', '2023-12-31T22:05:00.000Z', '01.01.2024 01:05'],
    [' 5.3.2024 9:30 ', '2024-03-05T06:30:00.000Z', '05.03.2024 09:30'],
    ['050320240930', '2024-03-05T06:30:00.000Z', '05.03.2024 09:30'],
    ['', null, ''],
    ['вчера', undefined, ''],
    ['19.12.20', undefined, ''],
    ['19.12.2026', undefined, ''],
    ['31.02.2026 10:00', undefined, ''],
    ['19.12.2026 24:00', undefined, ''],
    ['2024-03-05T09:30', undefined, ''],
  ])('the field %j is sent as %j and reads back as %j', (local, instant, back) => {
    expect(instantOf(local)).toBe(instant)
    if (instant) expect(localDateTimeOf(instant)).toBe(back)
  })
})

describe('Tasks', () => {
  it('asks for the staff, then page 1, and shows each task', async () => {
    await showTasks([
      TASK,
      { ...TASK, id: 10, dueAt: null, assignedToUserId: null, priority: 'Odd', status: 'Done' },
    ])
    expect(gets()).toEqual(['/api/v1/tasks?page=1&pageSize=20'])
    const rows = screen.getAllByRole('row').slice(1)
    const shown = rows.map((row) => [
      ...within(row)
        .getAllByRole('cell')
        .map((cell) => cell.textContent?.trim())
        .filter((_, i) => i !== 2),
      within(row).getByRole<HTMLSelectElement>('combobox').value,
    ])
    expect(shown).toEqual([
      ['Позвонить собственнику', 'Высокий', 'Иван Смирнов', '05.03.2024, 09:30', 'Удалить', 'New'],
      ['Позвонить собственнику', 'Odd', '—', '—', 'Удалить', 'Done'],
    ])
    expect(within(rows[0]!).getByRole('combobox')).toHaveStyle({
      padding: '4px 8px',
      fontSize: '12.5px',
    })
  })

  it.each([
    ['Статус', 'Done', '/api/v1/tasks?status=Done&page=1&pageSize=20'],
    ['Приоритет', 'Urgent', '/api/v1/tasks?priority=Urgent&page=1&pageSize=20'],
    ['Исполнитель', '3', '/api/v1/tasks?assignee=3&page=1&pageSize=20'],
  ])('the %s filter loads page 1 with it', async (filter, value, path) => {
    await showTasks([TASK], 60)
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: 'Вперёд →' }))
    await user.selectOptions(screen.getByRole('combobox', { name: filter }), value)
    await settle()
    expect(gets().at(-1)).toBe(path)
  })

  it.each([
    ['accepted', () => null, 'InProgress', 2],
    ['refused', () => Promise.reject('Недостаточно прав: tasks.edit'), 'New', 1],
  ])(
    'a status change that is %s is sent at once and shows the stored status',
    async (name, write, shown, loads) => {
      const stored = { ...TASK }
      await showTasks([stored], 1, () => {
        const answer = write()
        if (answer === null) stored.status = 'InProgress'
        return answer
      })
      const status = screen.getByRole<HTMLSelectElement>('combobox', { name: 'Статус задачи' })
      await userEvent.setup().selectOptions(status, 'InProgress')
      await settle()
      expect(writes()).toEqual([['PATCH', '/api/v1/tasks/9/status', { status: 'InProgress' }]])
      expect(screen.getByRole<HTMLSelectElement>('combobox', { name: 'Статус задачи' }).value).toBe(
        shown,
      )
      expect(gets()).toHaveLength(loads)
      if (name === 'refused')
        expect(screen.getByRole('alert')).toHaveTextContent('Недостаточно прав: tasks.edit')
      expect(screen.queryByText('Сохранено')).toBeNull()
    },
  )

  it.each([
    [false, []],
    [true, [['DELETE', '/api/v1/tasks/9', null]]],
  ])('deleting after the answer %s to "Удалить задачу?" sends %j', async (ok, sent) => {
    await showTasks()
    const confirm = answerConfirm(ok)
    await userEvent.setup().click(screen.getByRole('button', { name: 'Удалить' }))
    await settle()
    expect(confirm).toHaveBeenCalledWith('Удалить задачу?')
    expect(writes()).toEqual(sent)
  })

  it('after a deletion that empties the last page shows the page before it', async () => {
    let total = 41
    await showTasks(
      [TASK],
      () => total,
      () => void (total = 40),
    )
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: 'Вперёд →' }))
    await user.click(screen.getByRole('button', { name: 'Вперёд →' }))
    expect(screen.getByText('Стр. 3 из 3 · всего 41')).toBeInTheDocument()
    answerConfirm(true)
    await user.click(screen.getByRole('button', { name: 'Удалить' }))
    await settle()
    expect(screen.getByText('Стр. 2 из 2 · всего 40')).toBeInTheDocument()
    expect(gets().at(-1)).toBe('/api/v1/tasks?page=2&pageSize=20')
  })

  it('a refused deletion shows the text', async () => {
    await showTasks([TASK], 1, () => Promise.reject('Недостаточно прав: tasks.delete'))
    answerConfirm(true)
    await userEvent.setup().click(screen.getByRole('button', { name: 'Удалить' }))
    await settle()
    expect(screen.getByRole('alert')).toHaveTextContent('Недостаточно прав: tasks.delete')
  })
})

describe('the task dialog', () => {
  const dialog = () => screen.getByRole('dialog')
  const field = (label: string) => within(dialog()).getByLabelText<HTMLInputElement>(label)
  const saveButton = () => within(dialog()).getByRole('button', { name: 'Сохранить' })

  it('creates a task from a fresh form: a title of blanks, the deadline in UTC, the executor', async () => {
    await showTasks()
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: '+ Новая задача' }))
    expect(dialog()).toHaveAccessibleName('Новая задача')
    expect([
      field('Название *').value,
      field('Приоритет').value,
      field('Срок').value,
      field('Исполнитель').value,
    ]).toEqual(['', 'Normal', '', ''])
    expect(saveButton()).toBeDisabled()
    await user.type(field('Название *'), ' ')
    await user.type(field('Срок'), '05.03.2024 09:30')
    await user.selectOptions(field('Исполнитель'), '3')
    await user.click(saveButton())
    await settle()
    expect(writes()).toEqual([
      [
        'POST',
        '/api/v1/tasks',
        {
          title: ' ',
          description: null,
          priority: 'Normal',
          dueAt: '2024-03-05T06:30:00.000Z',
          assignedToUserId: 3,
          relatedObjectId: null,
        },
      ],
    ])
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(screen.getByText('Сохранено')).toHaveClass('success')
    expect(gets()).toHaveLength(2)
  })

  it.each([
    ['keeps the executor', null, [['PATCH', '/api/v1/tasks/9/assign', { userId: 7 }]]],
    ['changes the executor', '3', [['PATCH', '/api/v1/tasks/9/assign', { userId: 3 }]]],
    ['chooses "— не назначен —"', '', []],
  ])(
    'editing a task that %s sends the fields, then the executor when one is chosen',
    async (_n, executor, assign) => {
      await showTasks()
      const user = userEvent.setup()
      await user.click(screen.getByRole('link', { name: 'Позвонить собственнику' }))
      expect(dialog()).toHaveAccessibleName('Задача #9')
      expect([
        field('Название *').value,
        field('Описание').value,
        field('Приоритет').value,
        field('Срок').value,
        field('Исполнитель').value,
      ]).toEqual(['Позвонить собственнику', '', 'High', '05.03.2024 09:30', '7'])
      expect(screen.queryByText(/Снять исполнителя нельзя/)).toBeNull()
      if (executor !== null) await user.selectOptions(field('Исполнитель'), executor)
      if (executor === '')
        expect(
          screen.getByText('Снять исполнителя нельзя: задача останется за «Иван Смирнов».'),
        ).toBeInTheDocument()
      await user.click(saveButton())
      await settle()
      expect(writes()).toEqual([
        [
          'PUT',
          '/api/v1/tasks/9',
          {
            title: 'Позвонить собственнику',
            description: null,
            priority: 'High',
            dueAt: '2024-03-05T06:30:00.000Z',
          },
        ],
        ...assign,
      ])
      expect(screen.queryByRole('dialog')).toBeNull()
    },
  )

  it('editing a task whose executor is blocked keeps that executor shown and does not assign it again', async () => {
    const staff = [
      { id: 3, name: 'Анна Козлова', status: 'Active' },
      { id: 7, name: 'Иван Смирнов', status: 'Suspended' },
    ]
    await showTasks([TASK], 1, undefined, staff)
    const user = userEvent.setup()
    await user.click(screen.getByRole('link', { name: 'Позвонить собственнику' }))
    expect(field('Исполнитель').value).toBe('7')
    await user.click(saveButton())
    await settle()
    expect(writes().map(([method]) => method)).toEqual(['PUT'])
    expect(screen.queryByRole('dialog')).toBeNull()
  })

  it('a deadline that names no moment is refused at the field and nothing is saved', async () => {
    await showTasks()
    const user = userEvent.setup()
    await user.click(screen.getByRole('link', { name: 'Позвонить собственнику' }))
    await user.clear(field('Срок'))
    await user.type(field('Срок'), '19.12.20')
    await user.click(saveButton())
    await settle()
    expect(writes()).toEqual([])
    expect(field('Срок')).toHaveAccessibleDescription(
      'Введите дату и время в виде ДД.ММ.ГГГГ ЧЧ:ММ, например 19.12.2026 10:00',
    )
    await expectRefusalInDialog('Неверная дата в поле «Срок»')
    expect(field('Срок')).toHaveFocus()
    expect(field('Срок')).toHaveAttribute('aria-invalid', 'true')
  })

  it('the calendar starts on Monday, keeps the typed time, and Escape closes only the calendar', async () => {
    await showTasks()
    const user = userEvent.setup()
    await user.click(screen.getByRole('link', { name: 'Позвонить собственнику' }))
    await user.click(screen.getByRole('button', { name: 'Выбрать в календаре' }))
    const calendar = screen.getByRole('dialog', { name: 'Календарь' })
    expect(
      within(calendar)
        .getAllByRole('columnheader')
        .map((cell) => cell.textContent),
    ).toEqual(['Пн', 'Вт', 'Ср', 'Чт', 'Пт', 'Сб', 'Вс'])
    expect(within(calendar).getByText('Март 2024')).toBeInTheDocument()
    // 1 March 2024 was a Friday: four blanks before it.
    expect(within(calendar).getAllByRole('row')[1]!.querySelectorAll('button')).toHaveLength(3)
    expect(within(calendar).getByRole('button', { name: '5 марта 2024 г.' })).toHaveFocus()
    await user.keyboard('{ArrowRight}{ArrowDown}{Enter}')
    expect(screen.queryByRole('dialog', { name: 'Календарь' })).toBeNull()
    expect(field('Срок').value).toBe('13.03.2024 09:30')
    expect(field('Срок')).toHaveFocus()

    await user.click(screen.getByRole('button', { name: 'Выбрать в календаре' }))
    await user.keyboard('{Escape}')
    expect(screen.queryByRole('dialog', { name: 'Календарь' })).toBeNull()
    expect(screen.getByRole('dialog', { name: 'Задача #9' })).toBeInTheDocument()
    await user.keyboard('{Escape}')
    expect(screen.queryByRole('dialog')).toBeNull()
  })

  it('a task without a deadline opens with an empty field and is saved with dueAt null', async () => {
    await showTasks([{ ...TASK, dueAt: null }])
    const user = userEvent.setup()
    await user.click(screen.getByRole('link', { name: 'Позвонить собственнику' }))
    expect(field('Срок').value).toBe('')
    await user.click(saveButton())
    expect((writes()[0]![2] as Task).dueAt).toBeNull()
  })

  it.each([
    ['the fields', 'PUT', 1],
    ['the executor', 'PATCH', 2],
  ])('when %s are refused the dialog stays open with the text', async (_n, refused, loads) => {
    await showTasks([TASK], 1, (method) =>
      method === refused ? Promise.reject('Название слишком длинное') : null,
    )
    const user = userEvent.setup()
    await user.click(screen.getByRole('link', { name: 'Позвонить собственнику' }))
    await user.type(field('Название *'), '!')
    await user.click(saveButton())
    await settle()
    await expectRefusalInDialog('Название слишком длинное')
    expect(field('Название *').value).toBe('Позвонить собственнику!')
    expect(screen.queryByText('Сохранено')).toBeNull()
    // Once the fields are stored, the table behind the dialog shows them.
    expect(gets()).toHaveLength(loads)
  })

  it('values typed into a closed dialog are not kept', async () => {
    await showTasks()
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: '+ Новая задача' }))
    await user.type(field('Название *'), 'Черновик')
    await user.click(within(dialog()).getByRole('button', { name: 'Отмена' }))
    await user.click(screen.getByRole('button', { name: '+ Новая задача' }))
    expect(field('Название *').value).toBe('')
    expect(writes()).toEqual([])
  })
})
