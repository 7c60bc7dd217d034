import { render, screen } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { answerCommands, callsOf, fileDialogs, settle } from '../test/host'
import Profile from './Profile.svelte'

vi.mock('../foundation/invoke', async (original) => ({
  ...(await original()),
  invokeCommand: vi.fn(),
}))

const PROFILE = {
  displayName: 'Иван Смирнов',
  email: 'manager@tvrl-demo.ru',
  avatarUrl: null as string | null,
  firstName: 'Иван',
  lastName: 'Смирнов',
  middleName: null,
  jobTitle: 'Риелтор',
  phone: '8 912 345 67 89',
  about: null,
  isPublicOnSite: true,
  publicSlug: 'smirnov',
}

type Handlers = Parameters<typeof answerCommands>[0]

function showProfile(handlers: Handlers = {}, stored = PROFILE) {
  answerCommands({
    api_request: ({ method }) => (method === 'GET' ? structuredClone(stored) : null),
    ...handlers,
  })
  render(Profile)
  return userEvent.setup()
}

const saved = () => callsOf('api_request').find(({ method }) => method === 'PUT')?.body

describe('Profile', () => {
  it('saves the form: cleared texts as null, an empty display name as "", the slug even when hidden', async () => {
    const user = showProfile()
    const job = await screen.findByLabelText('Должность')
    expect(screen.getByLabelText('Телефон')).toHaveValue('+7 (912) 345-67-89')
    await user.clear(job)
    await user.clear(screen.getByLabelText('Отображаемое имя *'))
    await user.type(screen.getByLabelText('О себе'), ' ')
    await user.click(screen.getByLabelText('Показывать на сайте-визитке'))
    expect(screen.queryByLabelText('Адрес страницы (slug)')).toBeNull()
    await user.click(screen.getByRole('button', { name: 'Сохранить' }))
    expect(await screen.findByText('Профиль сохранён')).toHaveClass('success')
    expect(saved()).toEqual({
      firstName: 'Иван',
      lastName: 'Смирнов',
      middleName: null,
      displayName: '',
      jobTitle: null,
      phone: '+7 (912) 345-67-89',
      about: ' ',
      isPublicOnSite: false,
      publicSlug: 'smirnov',
    })
    // The keys go in the order the server documents.
    expect(Object.keys(saved() as object)).toEqual([
      'firstName',
      'lastName',
      'middleName',
      'displayName',
      'jobTitle',
      'phone',
      'about',
      'isPublicOnSite',
      'publicSlug',
    ])
  })

  it('keeps what the user typed when the save is refused', async () => {
    const user = showProfile({
      api_request: ({ method }) =>
        method === 'GET' ? structuredClone(PROFILE) : Promise.reject('Телефон указан неверно.'),
    })
    await user.type(await screen.findByLabelText('Должность'), ' старший')
    await user.click(screen.getByRole('button', { name: 'Сохранить' }))
    expect(await screen.findByRole('alert')).toHaveTextContent('Телефон указан неверно.')
    expect(screen.getByLabelText('Должность')).toHaveValue('Риелтор старший')
  })

  it('takes only the new photo from the reload and keeps unsaved edits', async () => {
    const user = showProfile({
      ...fileDialogs.open('/home/me/я.jpg'),
      api_upload: () => null,
      api_request: () => ({
        ...PROFILE,
        jobTitle: 'с сервера',
        avatarUrl: 'http://127.0.0.1:8787/files/a.jpg',
      }),
    })
    const job = await screen.findByLabelText('Должность')
    await user.clear(job)
    await user.type(job, 'Директор')
    await user.click(screen.getByRole('button', { name: 'Изменить фото' }))
    expect(await screen.findByText('Фото обновлено')).toBeInTheDocument()
    expect(callsOf('api_upload')).toEqual([
      { path: '/api/v1/profile/avatar', filePath: '/home/me/я.jpg', field: 'file' },
    ])
    expect(screen.getByAltText('avatar')).toHaveAttribute(
      'src',
      'http://127.0.0.1:8787/files/a.jpg',
    )
    expect(screen.getByLabelText('Должность')).toHaveValue('Директор')
  })

  it.each([
    ['a cancelled dialog', { ...fileDialogs.open(null) }, 0, ''],
    [
      'a refused upload',
      {
        ...fileDialogs.open(['/a.png']),
        api_upload: () => Promise.reject('Файл слишком большой.'),
      },
      0,
      'Файл слишком большой.',
    ],
  ])('%s neither reloads nor says the photo changed', async (_name, handlers, reloads, error) => {
    const user = showProfile(handlers)
    await user.click(await screen.findByRole('button', { name: 'Изменить фото' }))
    await settle()
    expect(callsOf('api_request')).toHaveLength(1 + reloads)
    expect(screen.queryByText('Фото обновлено')).toBeNull()
    expect(screen.queryByRole('alert')?.textContent ?? '').toBe(error)
  })

  it('shows a photo only from an http(s) URL', async () => {
    showProfile({}, { ...PROFILE, avatarUrl: 'javascript:alert(1)' })
    await screen.findByLabelText('Должность')
    expect(screen.queryByAltText('avatar')).toBeNull()
    expect(screen.getByText('👤')).toHaveClass('avatar')
  })

  it('without a profile shows the failure and keeps "Сохранить" disabled', async () => {
    answerCommands({ api_request: () => Promise.reject('Сервер недоступен') })
    render(Profile)
    expect(await screen.findByRole('alert')).toHaveTextContent('Сервер недоступен')
    expect(screen.getByRole('button', { name: 'Сохранить' })).toBeDisabled()
  })
})

describe('Profile: on this computer', () => {
  it('turns lead notifications off and on at once, without saving the profile', async () => {
    localStorage.clear()
    const user = showProfile()
    const notify = await screen.findByLabelText('Уведомлять о новых заявках')
    expect(notify).toBeChecked()
    await user.click(notify)
    expect(localStorage.getItem('tavrel_lead_notifications')).toBe('off')
    await user.click(notify)
    expect(localStorage.getItem('tavrel_lead_notifications')).toBe('on')
    expect(callsOf('api_request').filter(({ method }) => method === 'PUT')).toEqual([])
  })
})
