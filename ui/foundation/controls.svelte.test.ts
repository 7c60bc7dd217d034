import { fireEvent, render, screen } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { pending, settle } from '../test/host'
import { BusyMarks } from './busy.svelte'
import ChangeCheck from './ChangeCheck.svelte'
import ChangeSelect from './ChangeSelect.svelte'
import LabelSelect from './LabelSelect.svelte'
import ServerLink from './ServerLink.svelte'
import StaffSelect from './StaffSelect.svelte'

const OPTIONS = [
  ['New', 'Новая'],
  ['InProgress', 'В работе'],
] as const

describe('controls that save on change', () => {
  it.each([
    ['accepted', true, 'InProgress'],
    ['refused', false, 'New'],
  ])('a select whose change is %s shows %s afterwards', async (_name, accept, shown) => {
    let stored = 'New'
    const props = $state({
      value: stored,
      options: OPTIONS,
      label: 'Статус',
      onchange: async (next: string) => {
        if (accept) props.value = stored = next
      },
    })
    render(ChangeSelect, props)
    const select = screen.getByRole<HTMLSelectElement>('combobox', { name: 'Статус' })
    await userEvent.setup().selectOptions(select, 'InProgress')
    await settle()
    expect([select.value, stored]).toEqual([shown, shown])
  })

  it('a select ignores changes while its save runs', async () => {
    const save = pending()
    const onchange = vi.fn(() => save.promise)
    render(ChangeSelect, { value: 'New', options: OPTIONS, label: 'Статус', onchange })
    const select = screen.getByRole<HTMLSelectElement>('combobox')
    await fireEvent.change(select, { target: { value: 'InProgress' } })
    expect(select).toBeDisabled()
    save.reject('Недостаточно прав: leads.edit')
    await settle()
    expect([select.disabled, select.value, onchange.mock.calls.length]).toEqual([false, 'New', 1])
  })

  it.each([
    ['accepted', true, true],
    ['refused', false, false],
  ])('a checkbox whose change is %s is ticked: %s', async (_name, accept, ticked) => {
    const props = $state({
      text: 'Авито',
      checked: false,
      onchange: async (next: boolean) => {
        if (!accept) throw 'Ошибка сети'
        props.checked = next
      },
    })
    render(ChangeCheck, props)
    const box = screen.getByRole<HTMLInputElement>('checkbox', { name: 'Авито' })
    await userEvent.setup().click(box)
    await settle()
    expect(box.checked).toBe(ticked)
  })
})

describe('controls whose save reloads the screen', () => {
  it.each([
    [
      'select',
      () =>
        render(ChangeSelect, {
          value: 'New',
          options: OPTIONS,
          label: 'Статус',
          onchange: async () => view.unmount(),
        }),
    ],
    [
      'checkbox',
      () =>
        render(ChangeCheck, {
          text: 'Авито',
          checked: false,
          onchange: async () => view.unmount(),
        }),
    ],
  ])('a %s taken off the screen during its save ends quietly', async (kind, show) => {
    view = show()
    const control = screen.getByRole(kind === 'select' ? 'combobox' : 'checkbox')
    if (kind === 'select') await fireEvent.change(control, { target: { value: 'InProgress' } })
    else await fireEvent.click(control)
    await settle()
    expect(document.body.querySelector('select, input')).toBeNull()
  })
})
let view: { unmount: () => void }

describe('controls inside a row or a matrix', () => {
  it('a compact select keeps its natural width and a box without text is named by its label', () => {
    render(ChangeSelect, {
      value: 'New',
      options: OPTIONS,
      label: 'Роль',
      compact: '4px 8px',
      onchange: vi.fn(),
    })
    render(ChangeCheck, { label: 'Сотрудники: Просмотр', checked: true, onchange: vi.fn() })
    expect(screen.getByRole('combobox', { name: 'Роль' })).toHaveStyle({
      width: 'auto',
      padding: '4px 8px',
      fontSize: '12.5px',
    })
    expect(screen.getByRole('checkbox', { name: 'Сотрудники: Просмотр' })).toBeChecked()
  })
})

describe('BusyMarks', () => {
  it('ignores a second run of a busy row and lets other rows run', async () => {
    const marks = new BusyMarks<number>()
    const first = pending<string>()
    const a = marks.run(1, () => first.promise)
    expect(await marks.run(1, async () => 'again')).toBeUndefined()
    expect(await marks.run(2, async () => 'other')).toBe('other')
    expect([marks.has(1), marks.has(2), marks.any]).toEqual([true, false, true])
    first.resolve('done')
    expect(await a).toBe('done')
    expect(marks.any).toBe(false)
  })

  it('clears a row whose request failed', async () => {
    const marks = new BusyMarks<string>()
    await expect(marks.run('Avito', () => Promise.reject('Ошибка'))).rejects.toBe('Ошибка')
    expect(marks.has('Avito')).toBe(false)
  })
})

describe('selects', () => {
  it('a label select lists the dictionary in order after its empty option', () => {
    render(LabelSelect, {
      id: 'st',
      label: 'Статус',
      labels: { New: 'Новая', Closed: 'Закрыта' },
      value: '',
      empty: 'Все',
    })
    expect(
      [...screen.getByRole('combobox', { name: 'Статус' }).querySelectorAll('option')].map((o) => [
        o.value,
        o.text,
      ]),
    ).toEqual([
      ['', 'Все'],
      ['New', 'Новая'],
      ['Closed', 'Закрыта'],
    ])
  })

  it.each([
    ['number', '7', 7],
    ['string', '7', '7'],
    ['number', '', null],
  ] as const)('a staff select sends the id as a %s (%j → %j)', async (as, chosen, sent) => {
    const props = $state({
      id: 'mgr',
      staff: [{ id: 7, name: 'Иван Смирнов' }],
      value: 3 as number | string | null,
      as,
      empty: '— не назначен —',
      label: 'Менеджер',
    })
    render(StaffSelect, props)
    await fireEvent.change(screen.getByRole('combobox', { name: 'Менеджер' }), {
      target: { value: chosen },
    })
    expect(props.value).toBe(sent)
  })

  const STAFF = [
    { id: 1, name: 'Анна', status: 'Active' },
    { id: 2, name: 'Борис', status: 'Suspended' },
    { id: 3, name: 'Вера', status: 'Invited' },
    { id: 4, name: 'Глеб' },
  ]
  it.each([
    ['a new assignment', null, false, ['', 'Анна', 'Вера', 'Глеб'], ''],
    ["a record's blocked member", 2, false, ['', 'Анна', 'Борис', 'Вера', 'Глеб'], 'Борис'],
    ['a filter', null, true, ['', 'Анна', 'Борис', 'Вера', 'Глеб'], ''],
  ] as const)('a staff select for %s', async (_name, value, everyone, offered, shown) => {
    const props = $state({
      id: 'mgr',
      label: 'Менеджер',
      staff: STAFF,
      value: value as number | null,
      empty: '',
      everyone,
    })
    render(StaffSelect, props)
    const select = screen.getByRole<HTMLSelectElement>('combobox', { name: 'Менеджер' })
    expect([...select.options].map((option) => option.text)).toEqual(offered)
    expect(select.selectedOptions[0]?.text).toBe(shown)
    // Choosing someone else keeps the record's member on offer, for changing one's mind.
    await fireEvent.change(select, { target: { value: '1' } })
    expect([...select.options].map((option) => option.text)).toEqual(offered)
  })
})

describe('select names', () => {
  it('a filter select without a label element is named by its label', () => {
    render(LabelSelect, { id: 'st', label: 'Статус', labels: { New: 'Новая' }, value: '' })
    render(StaffSelect, { id: 'mgr', label: 'Менеджер', staff: [], value: null })
    expect(screen.getByRole('combobox', { name: 'Статус' })).toHaveAttribute('id', 'st')
    expect(screen.getByRole('combobox', { name: 'Менеджер' })).toHaveAttribute('id', 'mgr')
  })
})

describe('ServerLink', () => {
  it.each([
    ['https://example.ru/a.pdf', 'https://example.ru/a.pdf'],
    ['javascript:alert(1)', null],
    ['data:text/html,x', null],
  ])('%j is a link to %j, otherwise text', (url, href) => {
    render(ServerLink, { url, text: 'договор.pdf' })
    const link = screen.queryByRole('link', { name: 'договор.pdf' })
    expect(link?.getAttribute('href') ?? null).toBe(href)
    expect(screen.getByText('договор.pdf')).toBeInTheDocument()
  })
})
