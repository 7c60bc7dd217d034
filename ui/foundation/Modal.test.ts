import { fireEvent, render, screen } from '@testing-library/svelte'
import { createRawSnippet } from 'svelte'
import { describe, expect, it, vi } from 'vitest'
import Modal from './Modal.svelte'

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
    ['the "×" button', () => screen.getByRole('button', { name: 'Закрыть' }), 1],
    ['the dimmed layer', () => document.querySelector('.modal-bg')!, 1],
    ['the box', () => screen.getByRole('dialog'), 0],
    ['the body text', () => screen.getByText('Поля формы'), 0],
  ])('a click on %s closes it %i time(s)', async (_name, target, times) => {
    const onclose = showModal()
    await fireEvent.mouseDown(target())
    await fireEvent.click(target())
    expect(onclose).toHaveBeenCalledTimes(times)
  })

  it.each([
    ['pressed in a field and released on the layer (a dragged selection)', () => screen.getByText('Поля формы'), 0],
    ['pressed and released on the layer', () => document.querySelector('.modal-bg')!, 1],
  ])('a click %s closes it %i time(s)', async (_name, pressOn, times) => {
    const onclose = showModal()
    const layer = document.querySelector('.modal-bg')!
    await fireEvent.mouseDown(pressOn())
    await fireEvent.mouseUp(layer)
    await fireEvent.click(layer)
    expect(onclose).toHaveBeenCalledTimes(times)
  })

  it('shows its title and ignores Escape', async () => {
    const onclose = showModal()
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent('Новая заявка')
    await fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' })
    await fireEvent.keyDown(window, { key: 'Escape' })
    expect(onclose).not.toHaveBeenCalled()
  })
})
