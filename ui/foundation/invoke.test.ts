import { afterEach, describe, expect, it, vi } from 'vitest'
import { errorText, invokeCommand, NO_HOST_TEXT } from './invoke'

afterEach(() => {
  delete window.tvrl
})

describe('invokeCommand', () => {
  it('hands the command to the host and settles with its answer', async () => {
    const invoke = vi.fn().mockResolvedValue({ ok: 1 })
    window.tvrl = { invoke }
    expect(await invokeCommand('auth_status')).toEqual({ ok: 1 })
    expect(invoke).toHaveBeenCalledWith('auth_status', {})
  })

  it('rejects with a Russian text outside the program', async () => {
    await expect(invokeCommand('auth_status')).rejects.toBe(NO_HOST_TEXT)
  })

  it.each([
    ['Неверный email или пароль.', 'Неверный email или пароль.'],
    [new Error('сбой'), 'сбой'],
    [42, '42'],
  ])('errorText(%j) is %j', (error, text) => {
    expect(errorText(error)).toBe(text)
  })
})
