import { render, screen, within } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { answerCommands, answerConfirm, callsOf, pending } from '../test/host'
import Settings from './Settings.svelte'

vi.mock('../foundation/invoke', async (original) => ({
  ...(await original()),
  invokeCommand: vi.fn(),
}))

const AGENCY = {
  name: 'АН «Южный квартал»',
  legalName: null,
  taxRegime: 2,
  inn: '2310000000',
  ogrn: null,
  kpp: null,
  contactEmail: 'info@example.ru',
  contactPhone: '88612000000',
  subdomain: 'yug',
  customDomain: null,
  accentColorOverride: null,
  plan: 'kept as received',
}
const KEYS = [
  {
    id: 1,
    keyPrefix: 'tvrl_ab12',
    description: 'Сайт',
    isActive: true,
    createdAt: '2024-03-01T10:00:00Z',
  },
  {
    id: 2,
    keyPrefix: 'tvrl_cd34',
    description: null,
    isActive: false,
    createdAt: '2024-02-01T10:00:00Z',
  },
]

type Answers = Record<string, (body: unknown) => unknown>

/** The server as the screen sees it, keyed by "METHOD path". */
function showSettings(overrides: Answers = {}) {
  const answers: Answers = {
    'GET /api/v1/settings/agency': () => structuredClone(AGENCY),
    'GET /api/v1/settings/maps': () => ({ key: null, yandexEnabled: true, openFreeEnabled: false }),
    'GET /api/v1/settings/dadata': () => ({ key: 'dd-key' }),
    'GET /api/v1/settings/api-keys': () => KEYS,
    'PUT /api/v1/settings/agency': () => null,
    'PUT /api/v1/settings/maps': () => null,
    'PUT /api/v1/settings/dadata': () => null,
    ...overrides,
  }
  answerCommands({
    api_request: ({ method, path, body }) => {
      const answer = answers[`${method} ${path}`]
      if (!answer) throw `нет ответа на ${method} ${path}`
      return answer(body)
    },
  })
  render(Settings)
  return userEvent.setup()
}

const requests = () => callsOf('api_request').map(({ method, path }) => `${method} ${path}`)
const bodyOf = (request: string) =>
  callsOf('api_request').find(({ method, path }) => `${method} ${path}` === request)?.body
const tab = (name: string) => screen.getByRole('button', { name })

describe('Settings', () => {
  it('loads the four parts one after another', async () => {
    showSettings()
    expect(await screen.findByLabelText('Название *')).toHaveValue(AGENCY.name)
    await vi.waitFor(() => expect(requests()).toHaveLength(4))
    expect(requests()).toEqual([
      'GET /api/v1/settings/agency',
      'GET /api/v1/settings/maps',
      'GET /api/v1/settings/dadata',
      'GET /api/v1/settings/api-keys',
    ])
    expect(tab('Агентство')).toHaveClass('primary')
  })

  it('shows why the agency is missing and keeps its spinner; other failures stay quiet', async () => {
    const fail = () => Promise.reject('Недостаточно прав: settings.view')
    const user = showSettings({
      'GET /api/v1/settings/agency': fail,
      'GET /api/v1/settings/maps': fail,
      'GET /api/v1/settings/api-keys': fail,
    })
    expect(await screen.findByRole('alert')).toHaveTextContent('Недостаточно прав: settings.view')
    expect(document.querySelector('.spinner')).not.toBeNull()
    await user.click(tab('Интеграции и API'))
    expect(await screen.findByText('Ключей нет')).toBeInTheDocument()
    expect(screen.getByRole('alert')).toHaveTextContent('Недостаточно прав: settings.view')
  })

  it('sends the whole agency back: untouched nulls as null, a cleared field as "", the phone reformatted', async () => {
    const user = showSettings()
    const inn = await screen.findByLabelText('ИНН')
    await user.clear(inn)
    await user.type(screen.getByLabelText('ОГРН'), '1022300000000')
    await user.click(screen.getByRole('button', { name: 'Сохранить' }))
    expect(await screen.findByText('Реквизиты сохранены')).toHaveClass('success')
    expect(bodyOf('PUT /api/v1/settings/agency')).toEqual({
      ...AGENCY,
      inn: '',
      ogrn: '1022300000000',
      contactPhone: '+7 (861) 200-00-00',
    })
  })

  it('sends empty keys as null and keeps an error across tab switches', async () => {
    const user = showSettings({
      'PUT /api/v1/settings/dadata': () => Promise.reject('Ошибка сети'),
    })
    await screen.findByLabelText('Название *')
    await user.click(tab('Карты'))
    await user.click(await screen.findByRole('button', { name: 'Сохранить' }))
    expect(await screen.findByText('Настройки карт сохранены')).toBeInTheDocument()
    expect(bodyOf('PUT /api/v1/settings/maps')).toEqual({
      key: null,
      yandexEnabled: true,
      openFreeEnabled: false,
    })

    await user.click(tab('Интеграции и API'))
    await user.clear(screen.getByPlaceholderText('API-ключ DaData'))
    await user.click(screen.getAllByRole('button', { name: 'Сохранить' })[0]!)
    expect(await screen.findByRole('alert')).toHaveTextContent('Ошибка сети')
    expect(bodyOf('PUT /api/v1/settings/dadata')).toEqual({ key: null })
    await user.click(tab('Агентство'))
    expect(screen.getByRole('alert')).toHaveTextContent('Ошибка сети')
  })

  it('issues one key per click while busy, shows it once and lists it', async () => {
    const issued = pending()
    let keys = KEYS
    const user = showSettings({
      'GET /api/v1/settings/api-keys': () => keys,
      'POST /api/v1/settings/api-keys': () => issued.promise,
    })
    await screen.findByLabelText('Название *')
    await user.click(tab('Интеграции и API'))
    const issue = await screen.findByRole('button', { name: '+ Создать ключ' })
    await user.click(issue)
    await user.click(screen.getByRole('button', { name: 'Создание…' }))
    expect(callsOf('api_request').filter(({ method }) => method === 'POST')).toEqual([
      { method: 'POST', path: '/api/v1/settings/api-keys', body: { description: null } },
    ])
    keys = [
      ...KEYS,
      {
        id: 3,
        keyPrefix: 'tvrl_ef56',
        description: null,
        isActive: true,
        createdAt: '2024-04-01T00:00:00Z',
      },
    ]
    issued.resolve({ key: 'tvrl_ef56_full_secret' })
    expect(await screen.findByText('tvrl_ef56_full_secret')).toBeInTheDocument()
    expect(document.querySelector('.notice')).toHaveTextContent(
      'Новый ключ (показывается один раз): tvrl_ef56_full_secret',
    )
    expect(await screen.findByText('tvrl_ef56…')).toBeInTheDocument()
  })

  it.each([
    [false, 0],
    [true, 1],
  ])('revoking with the answer %s sends %i DELETE', async (ok, deletes) => {
    const user = showSettings({ 'DELETE /api/v1/settings/api-keys/1': () => null })
    await screen.findByLabelText('Название *')
    await user.click(tab('Интеграции и API'))
    const rows = await screen.findAllByRole('row')
    const revoked = rows.find((row) => row.textContent?.includes('tvrl_cd34'))!
    expect(within(revoked).getByText('отозван')).toBeInTheDocument()
    expect(within(revoked).queryByRole('button')).toBeNull()
    expect(within(revoked).getByText('—')).toBeInTheDocument()
    const question = answerConfirm(ok)
    await user.click(screen.getByRole('button', { name: 'Отозвать' }))
    expect(question).toHaveBeenCalledWith('Отозвать ключ?')
    expect(requests().filter((r) => r.startsWith('DELETE'))).toHaveLength(deletes)
  })

  it('a refused revocation shows its text and keeps the key listed as active', async () => {
    const user = showSettings({
      'DELETE /api/v1/settings/api-keys/1': () =>
        Promise.reject('Недостаточно прав для этого действия.'),
    })
    await screen.findByLabelText('Название *')
    await user.click(tab('Интеграции и API'))
    answerConfirm(true)
    await user.click(await screen.findByRole('button', { name: 'Отозвать' }))
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Недостаточно прав для этого действия.',
    )
    expect(screen.getByRole('button', { name: 'Отозвать' })).toBeInTheDocument()
    expect(document.querySelector('.success')).toBeNull()
  })
})
