import { render, screen } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import Pager from './Pager.svelte'

const listAt = (page: number, total: number) => ({ page, total, pageSize: 20, toPage: vi.fn() })

describe('Pager', () => {
  it.each([0, 20])('is hidden for a total of %i', (total) => {
    render(Pager, { list: listAt(1, total) })
    expect(screen.queryByRole('button')).toBeNull()
  })

  it.each([
    [1, 'Стр. 1 из 2 · всего 21', true, false, 2],
    [2, 'Стр. 2 из 2 · всего 21', false, true, 1],
  ])('on page %i of 21 records shows %j', async (page, text, backOff, forwardOff, next) => {
    const list = listAt(page, 21)
    render(Pager, { list })
    expect(screen.getByText(text)).toBeInTheDocument()
    const back = screen.getByRole('button', { name: '← Назад' })
    const forward = screen.getByRole('button', { name: 'Вперёд →' })
    expect([back.hasAttribute('disabled'), forward.hasAttribute('disabled')]).toEqual([
      backOff,
      forwardOff,
    ])
    await userEvent.setup().click(backOff ? forward : back)
    expect(list.toPage).toHaveBeenCalledWith(next)
  })
})
