import { fireEvent, render, screen, within } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { createRawSnippet } from 'svelte'
import { describe, expect, it, vi } from 'vitest'
import Modal from './Modal.svelte'
import { hasUnsavedEdits } from './unsaved.svelte'

const html = (text: string) => createRawSnippet(() => ({ render: () => text }))

function showModal() {
  const onclose = vi.fn()
  render(Modal, {
    title: 'Новая заявка',
    onclose,
    children: html('<p>Поля формы</p>'),
    foot: html('<button class="btn">Отмена</button>'),
  })
  return onclose
}

describe('Modal', () => {
  it.each([
    ['the "×" button', 1, () => screen.getByRole('button', { name: 'Закрыть' })],
    ['the dimmed layer', 1, () => document.querySelector('.modal-bg')!],
    ['the box', 0, () => screen.getByRole('dialog')],
    ['the body text', 0, () => screen.getByText('Поля формы')],
  ])('a click on %s closes it %i time(s)', async (_name, times, target) => {
    const onclose = showModal()
    await fireEvent.mouseDown(target())
    await fireEvent.click(target())
    expect(onclose).toHaveBeenCalledTimes(times)
  })

  it.each([
    [
      'pressed in a field and released on the layer (a dragged selection)',
      0,
      () => screen.getByText('Поля формы'),
    ],
    ['pressed and released on the layer', 1, () => document.querySelector('.modal-bg')!],
  ])('a click %s closes it %i time(s)', async (_name, times, pressOn) => {
    const onclose = showModal()
    const layer = document.querySelector('.modal-bg')!
    await fireEvent.mouseDown(pressOn())
    await fireEvent.mouseUp(layer)
    await fireEvent.click(layer)
    expect(onclose).toHaveBeenCalledTimes(times)
  })

  it('shows its title', () => {
    showModal()
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent('Новая заявка')
  })
})

describe('Modal and the keyboard', () => {
  const field = html('<input aria-label="Имя">')
  const buttons = html(
    '<span><button class="btn">Отмена</button><button class="btn primary">Создать</button></span>',
  )

  it('takes the focus into its first field and gives it back to the opener when it closes', () => {
    const opener = document.body.appendChild(document.createElement('button'))
    opener.focus()
    const { unmount } = render(Modal, {
      title: 'Офис',
      onclose: vi.fn(),
      children: field,
      foot: buttons,
    })
    expect(document.activeElement).toBe(screen.getByLabelText('Имя'))
    unmount()
    expect(document.activeElement).toBe(opener)
    opener.remove()
  })

  it('gives the focus back to an opener that was disabled while the dialog was on its way', () => {
    const opener = document.body.appendChild(document.createElement('button'))
    opener.focus()
    opener.disabled = true
    opener.blur()
    const { unmount } = render(Modal, {
      title: 'Офис',
      onclose: vi.fn(),
      children: field,
      foot: buttons,
    })
    opener.disabled = false
    unmount()
    expect(document.activeElement).toBe(opener)
    opener.remove()
  })

  it('closes the dialog on top with Escape, and only that one', async () => {
    const below = vi.fn()
    const onTop = vi.fn()
    render(Modal, { title: 'Сотрудник', onclose: below, children: field, foot: buttons })
    const top = render(Modal, { title: 'Удаление', onclose: onTop, children: field, foot: buttons })
    await fireEvent.keyDown(document.activeElement!, { key: 'Escape' })
    expect([below.mock.calls.length, onTop.mock.calls.length]).toEqual([0, 1])
    top.unmount()
    await fireEvent.keyDown(window, { key: 'Escape' })
    expect([below.mock.calls.length, onTop.mock.calls.length]).toEqual([1, 1])
  })

  it('leaves an Escape that a control inside has used', async () => {
    const onclose = vi.fn()
    render(Modal, { title: 'Офис', onclose, children: field, foot: buttons })
    const input = screen.getByLabelText('Имя')
    input.addEventListener('keydown', (event) => event.preventDefault())
    await fireEvent.keyDown(input, { key: 'Escape' })
    expect(onclose).not.toHaveBeenCalled()
  })

  it.each([
    ['Tab on the last button', 'Закрыть', 'Создать', false],
    ['Shift+Tab on the close button', 'Создать', 'Закрыть', true],
    ['Shift+Tab on the box itself', 'Создать', 'dialog', true],
    ['Tab on the box itself', 'Закрыть', 'dialog', false],
  ])('keeps the focus inside: %s moves it to "%s"', async (_name, to, from, shiftKey) => {
    render(Modal, { title: 'Офис', onclose: vi.fn(), children: field, foot: buttons })
    ;(from === 'dialog'
      ? screen.getByRole('dialog')
      : screen.getByRole('button', { name: from })
    ).focus()
    const event = new KeyboardEvent('keydown', {
      key: 'Tab',
      shiftKey,
      bubbles: true,
      cancelable: true,
    })
    document.activeElement!.dispatchEvent(event)
    // Cancelled, so the browser's own move behind the dimmed layer never happens.
    expect(event.defaultPrevented).toBe(true)
    expect(document.activeElement).toBe(screen.getByRole('button', { name: to }))
  })
})

describe('Modal and typed text', () => {
  const fields = html(
    '<div><input aria-label="Имя" value="Анна"><input type="checkbox" aria-label="Старший"></div>',
  )
  const buttons = html('<button class="btn">Отмена</button>')

  it('holds an edit while a field differs from how the dialog opened, and none once closed', async () => {
    const { unmount } = render(Modal, {
      title: 'Сотрудник',
      onclose: vi.fn(),
      children: fields,
      foot: buttons,
    })
    expect(hasUnsavedEdits()).toBe(false)
    const name = screen.getByLabelText<HTMLInputElement>('Имя')
    await fireEvent.input(name, { target: { value: 'Анна К' } })
    expect(hasUnsavedEdits()).toBe(true)
    await fireEvent.input(name, { target: { value: 'Анна' } })
    expect(hasUnsavedEdits()).toBe(false)
    await fireEvent.click(screen.getByLabelText('Старший'))
    expect(hasUnsavedEdits()).toBe(true)
    unmount()
    expect(hasUnsavedEdits()).toBe(false)
  })

  it('counts a field shown later from the value it had when it first took the focus', async () => {
    render(Modal, {
      title: 'Сотрудник',
      onclose: vi.fn(),
      children: html('<div></div>'),
      foot: buttons,
    })
    const late = Object.assign(document.createElement('input'), { value: 'с сервера' })
    screen.getByRole('dialog').querySelector('.modal-body > div')!.append(late)
    await fireEvent.focusIn(late)
    expect(hasUnsavedEdits()).toBe(false)
    await fireEvent.input(late, { target: { value: 'своё' } })
    expect(hasUnsavedEdits()).toBe(true)
  })

  it('leaves Escape to the login over an ended session', async () => {
    const onclose = vi.fn()
    render(Modal, { title: 'Офис', onclose, children: fields, foot: buttons })
    document.querySelector('.modal-bg')!.setAttribute('inert', '')
    await fireEvent.keyDown(window, { key: 'Escape' })
    expect(onclose).not.toHaveBeenCalled()
  })
})

describe('Modal and a refusal', () => {
  const field = html('<input aria-label="Название">')
  const buttons = html('<button class="btn primary">Создать</button>')
  const inDialog = () =>
    within(screen.getByRole('dialog')).queryByRole('alert')?.textContent ?? null

  function showWith(error: string) {
    return render(Modal, {
      title: 'Новая роль',
      onclose: vi.fn(),
      error,
      children: field,
      foot: buttons,
    })
  }

  it('shows a refusal that arrives while it is open above its buttons, until a field changes', async () => {
    const { rerender } = showWith('')
    expect(inDialog()).toBeNull()
    await rerender({ error: 'Роль с таким названием уже есть.' })
    expect(inDialog()).toBe('Роль с таким названием уже есть.')
    expect(screen.getByRole('alert').nextElementSibling).toBeNull()
    await fireEvent.input(screen.getByLabelText('Название'))
    expect(inDialog()).toBeNull()
  })

  it.each([
    ['a click', (button: HTMLElement) => userEvent.click(button)],
    [
      'Enter on the button',
      (button: HTMLElement) => (button.focus(), userEvent.keyboard('{Enter}')),
    ],
  ])('shows the same refusal again when the user tries again with %s', async (_way, tryAgain) => {
    const { rerender } = showWith('Недостаточно прав')
    await fireEvent.input(screen.getByLabelText('Название'))
    expect(inDialog()).toBeNull()
    // A screen that refuses before sending anything sets the same text again without clearing it.
    await tryAgain(screen.getByRole('button', { name: 'Создать' }))
    await rerender({ error: 'Недостаточно прав' })
    expect(inDialog()).toBe('Недостаточно прав')
    await rerender({ error: '' })
    expect(inDialog()).toBeNull()
  })

  it('leaves out a text that was on the screen before it opened', async () => {
    const { rerender } = showWith('Роль не загружена')
    expect(inDialog()).toBeNull()
    await rerender({ error: 'Недостаточно прав' })
    expect(inDialog()).toBe('Недостаточно прав')
  })
})
