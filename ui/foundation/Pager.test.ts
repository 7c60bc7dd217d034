import { render, screen } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import Pager from './Pager.svelte'

describe('Pager', () => {
  it.each([0, 20])('is hidden for a total of %i', (total) => {
    render(Pager, { page: 1, total, onpage: vi.fn() })
    expect(screen.queryByRole('button')).toBeNull()
  })

  it.each([
    [1, 'Стр. 1 из 2 · всего 21', true, false, 2],
    [2, 'Стр. 2 из 2 · всего 21', false, true, 1],
  ])('on page %i of 21 records shows %j', async (page, text, backOff, forwardOff, next) => {
    const onpage = vi.fn()
    render(Pager, { page, total: 21, onpage })
    expect(screen.getByText(text)).toBeInTheDocument()
    const back = screen.getByRole('button', { name: '← Назад' })
    const forward = screen.getByRole('button', { name: 'Вперёд →' })
    expect([back.hasAttribute('disabled'), forward.hasAttribute('disabled')]).toEqual([backOff, forwardOff])
    await userEvent.setup().click(backOff ? forward : back)
    expect(onpage).toHaveBeenCalledWith(next)
  })
})
