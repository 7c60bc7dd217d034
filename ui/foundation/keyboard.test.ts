import { fireEvent } from '@testing-library/svelte'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { opensOnEnter } from './keyboard'

let detach: (() => void) | undefined

function openingRow() {
  document.body.innerHTML =
    '<table><tbody><tr class="clickable"><td>Ольга</td><td><button>Удалить</button></td></tr></tbody></table>'
  const row = document.querySelector('tr')!
  const opened = vi.fn()
  row.addEventListener('click', opened)
  detach = opensOnEnter(row)?.destroy
  return { row, opened, button: row.querySelector('button')! }
}

afterEach(() => {
  detach?.()
  document.body.innerHTML = ''
})

describe('opensOnEnter', () => {
  it('puts the row in the Tab order', () => {
    expect(openingRow().row.tabIndex).toBe(0)
  })

  it.each([
    ['Enter on the row', 1, { key: 'Enter' }, 'row'],
    ['Space on the row', 0, { key: ' ' }, 'row'],
    ['Ctrl+Enter on the row', 0, { key: 'Enter', ctrlKey: true }, 'row'],
    ['Enter on a button in the row', 0, { key: 'Enter' }, 'button'],
  ] as const)('%s opens the record %i time(s)', async (_name, times, key, on) => {
    const { row, button, opened } = openingRow()
    await fireEvent.keyDown(on === 'row' ? row : button, key)
    expect(opened).toHaveBeenCalledTimes(times)
  })

  it('stops listening when detached', async () => {
    const { row, opened } = openingRow()
    detach?.()
    detach = undefined
    await fireEvent.keyDown(row, { key: 'Enter' })
    expect(opened).not.toHaveBeenCalled()
  })
})
