import { fireEvent, render, screen } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { answerCommands, callsOf, pending } from '../test/host'
import Login from './Login.svelte'

vi.mock('./invoke', async (original) => ({ ...(await original()), invokeCommand: vi.fn() }))

function showLogin() {
  const ondone = vi.fn()
  render(Login, { ondone })
  return { ondone, user: userEvent.setup() }
}

describe('Login', () => {
  it('waits for the e-mail with the cursor in its field', () => {
    answerCommands({})
    showLogin()
    expect(screen.getByLabelText('Email')).toHaveFocus()
  })

  it('sends the e-mail trimmed and the password as typed, then reports done', async () => {
    answerCommands({ login: () => null })
    const { ondone, user } = showLogin()
    await user.type(screen.getByLabelText('Email'), '  anna@agency.ru ')
    await user.type(screen.getByLabelText('Пароль'), ' secret ')
    await user.click(screen.getByRole('button', { name: 'Войти' }))
    expect(callsOf('login')).toEqual([{ email: 'anna@agency.ru', password: ' secret ' }])
    expect(ondone).toHaveBeenCalledOnce()
  })

  it.each([
    ['', 'secret'],
    ['anna@agency.ru', ''],
    ['не-почта', 'secret'],
  ])('sends nothing for the e-mail %j and the password %j', async (email, password) => {
    answerCommands({ login: () => null })
    const { user } = showLogin()
    if (email) await user.type(screen.getByLabelText('Email'), email)
    if (password) await user.type(screen.getByLabelText('Пароль'), password)
    await user.click(screen.getByRole('button', { name: 'Войти' }))
    expect(callsOf('login')).toEqual([])
  })

  it('is busy while logging in, and a retry clears the old error first', async () => {
    const attempts = [pending(), pending()]
    let n = 0
    answerCommands({ login: () => attempts[n++]!.promise })
    const { ondone, user } = showLogin()
    await user.type(screen.getByLabelText('Email'), 'anna@agency.ru')
    await user.type(screen.getByLabelText('Пароль'), 'wrong')
    const button = screen.getByRole('button')
    await user.click(button)

    expect(button).toBeDisabled()
    expect(button).not.toHaveTextContent('Войти')
    await fireEvent.submit(button.closest('form')!)
    expect(callsOf('login')).toHaveLength(1)

    attempts[0]!.reject('Неверный email или пароль.')
    expect(await screen.findByRole('alert')).toHaveTextContent('Неверный email или пароль.')
    expect(button).toBeEnabled()
    expect(screen.getByLabelText('Пароль')).toHaveValue('wrong')

    await user.click(button)
    expect(screen.queryByRole('alert')).toBeNull()
    attempts[1]!.resolve(null)
    await vi.waitFor(() => expect(ondone).toHaveBeenCalledOnce())
  })
})
