// Every screen that holds edits knows it: typed is a change, put back by hand or saved is none.
import { render, screen } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { hasUnsavedEdits } from '../foundation/unsaved.svelte'
import { answerCommands } from '../test/host'
import ClientCard from './ClientCard.svelte'
import LeadCard from './LeadCard.svelte'
import ObjectEditor from './ObjectEditor.svelte'
import { editRoutes, serve } from './objectEditor/testServer'
import Profile from './Profile.svelte'
import Settings from './Settings.svelte'

vi.mock('../foundation/invoke', async (original) => ({
  ...(await original()),
  invokeCommand: vi.fn(),
}))

type Routes = Record<string, (body: unknown) => unknown>

const CLIENT = { id: 5, name: 'Сергей Волков', phone: null, email: null, notes: null, leads: [] }
const LEAD = {
  id: 7,
  contactName: 'Ольга',
  phone: '+79180000000',
  email: null,
  source: 'Site',
  status: 'New',
  activities: [],
}
const PROFILE = {
  displayName: 'Анна',
  email: 'anna@agency.ru',
  avatarUrl: null,
  firstName: null,
  lastName: null,
  middleName: null,
  jobTitle: null,
  phone: null,
  about: null,
  isPublicOnSite: false,
  publicSlug: null,
}
const AGENCY = {
  name: 'Агентство',
  legalName: null,
  taxRegime: 'Usn6',
  inn: null,
  ogrn: null,
  kpp: null,
  contactEmail: null,
  contactPhone: null,
  subdomain: 'demo',
  customDomain: null,
  accentColorOverride: null,
}

interface ScreenCase {
  name: string
  show: () => unknown
  routes: Routes
  field: string
  // How the screen sends what was typed; absent where sending is not "Сохранить".
  save: string
}

const cases: ScreenCase[] = [
  {
    name: 'object editor',
    show: () => render(ObjectEditor, { id: 42 }),
    routes: { ...editRoutes(), 'PUT /api/v1/objects/42': () => null },
    field: 'Название',
    save: 'Сохранить',
  },
  {
    name: 'object comment',
    show: () => render(ObjectEditor, { id: 42 }),
    routes: { ...editRoutes(), 'POST /api/v1/objects/42/comments': () => ({ id: 1 }) },
    field: 'Комментарий',
    save: 'Отправить',
  },
  {
    name: 'client card',
    show: () => render(ClientCard, { id: 5 }),
    routes: { 'GET /api/v1/clients/5': () => CLIENT, 'PUT /api/v1/clients/5': () => null },
    field: 'Заметки',
    save: 'Сохранить',
  },
  {
    name: 'lead card comment',
    show: () => render(LeadCard, { id: 7 }),
    routes: {
      'GET /api/v1/team': () => [],
      'GET /api/v1/leads/7': () => LEAD,
      'POST /api/v1/leads/7/activities': () => null,
    },
    field: 'Комментарий',
    save: 'Добавить',
  },
  {
    name: 'profile',
    show: () => render(Profile),
    routes: { 'GET /api/v1/profile': () => PROFILE, 'PUT /api/v1/profile': () => null },
    field: 'Должность',
    save: 'Сохранить',
  },
  {
    name: 'agency settings',
    show: () => render(Settings),
    routes: {
      'GET /api/v1/settings/agency': () => AGENCY,
      'GET /api/v1/settings/maps': () => ({
        key: null,
        yandexEnabled: false,
        openFreeEnabled: true,
      }),
      'GET /api/v1/settings/dadata': () => ({ key: null }),
      'GET /api/v1/settings/api-keys': () => [],
      'PUT /api/v1/settings/agency': () => null,
    },
    field: 'ИНН',
    save: 'Сохранить',
  },
]

async function open(item: ScreenCase) {
  serve(item.routes)
  item.show()
  return screen.findByLabelText(item.field)
}

describe.each(cases)('$name', (item) => {
  it('holds no edit when opened, one once typed, none when put back by hand', async () => {
    const field = await open(item)
    expect(hasUnsavedEdits()).toBe(false)
    const user = userEvent.setup()
    await user.type(field, 'аб')
    expect(hasUnsavedEdits()).toBe(true)
    await user.type(field, '{Backspace}{Backspace}')
    expect(hasUnsavedEdits()).toBe(false)
  })

  it('holds no edit once the server has taken it, and one while it refuses', async () => {
    const field = await open(item)
    const user = userEvent.setup()
    await user.type(field, 'аб')
    const accept = Object.entries(item.routes).find(([route]) => !route.startsWith('GET'))!
    serve({ ...item.routes, [accept[0]]: () => Promise.reject('Ошибка 500') })
    await user.click(screen.getByRole('button', { name: item.save }))
    await screen.findByText('Ошибка 500')
    expect(hasUnsavedEdits()).toBe(true)
    serve(item.routes)
    await user.click(screen.getByRole('button', { name: item.save }))
    await vi.waitFor(() => expect(hasUnsavedEdits()).toBe(false))
  })
})

it('the object editor does not count a manager changed in its side card', async () => {
  answerCommands({})
  serve({ ...editRoutes(), 'PATCH /api/v1/objects/42/assign': () => null })
  render(ObjectEditor, { id: 42 })
  const manager = await screen.findByLabelText('Менеджер')
  await userEvent.setup().selectOptions(manager, '5')
  await vi.waitFor(() => expect(screen.getByLabelText('Менеджер')).toHaveValue('5'))
  expect(hasUnsavedEdits()).toBe(false)
})
