// The CRM server as the object editor's tests see it: answers by method and path (query included),
// each overridable per test, with an object that opens cleanly by default.
import { render } from '@testing-library/svelte'
import { answerCommands, callsOf } from '../../test/host'
import ObjectEditor from '../ObjectEditor.svelte'

export const TEAM = [
  { id: 3, name: 'Анна Смирнова' },
  { id: 5, name: 'Игорь Ким' },
]

export const OBJECT = {
  id: 42,
  title: 'Дом у моря',
  propertyType: 'House',
  dealType: 'Sale',
  status: 'Active',
  price: 12500000,
  ownerPrice: 11000000,
  totalArea: 140.5,
  rooms: 5,
  floor: null,
  floorsTotal: 2,
  description: null,
  assignedManagerId: 3,
  address: 'г Краснодар, ул Северная, д 5',
  lat: 45.0448,
  lon: 38.976,
}

type Handler = (body: unknown) => unknown
export type Routes = Record<string, Handler>

export function editRoutes(id = 42): Routes {
  const object = `/api/v1/objects/${id}`
  return {
    'GET /api/v1/team': () => TEAM,
    [`GET ${object}`]: () => ({ ...OBJECT, id }),
    [`GET ${object}/attributes`]: () => ({ livingArea: 90, renovation: 'Euro', hasLift: true }),
    [`GET ${object}/photos`]: () => [],
    [`GET ${object}/publication`]: () => [],
    [`GET ${object}/comments`]: () => [],
    'GET /api/v1/objects/pdf-contact': () => ({ contact: 'printer' }),
  }
}

/** Answers `api_request` and `api_upload` from the routes; anything else fails like the host. */
export function serve(
  routes: Routes,
  extra: Record<string, (args: Record<string, unknown>) => unknown> = {},
) {
  return answerCommands({
    api_request: ({ method, path, body }) => {
      const handler = routes[`${method} ${path}`]
      if (!handler) return Promise.reject(`нет ответа на ${method} ${path}`)
      return handler(body)
    },
    api_upload: ({ path, filePath }) => {
      const handler = routes[`UPLOAD ${path}`]
      if (!handler) return Promise.reject(`нет ответа на загрузку ${path}`)
      return handler(filePath)
    },
    ...extra,
  })
}

export function openEditor(id: number | null) {
  return render(ObjectEditor, { id })
}

/** "METHOD path" of every request so far, in order. */
export function requests(): string[] {
  return callsOf('api_request').map((call) => `${call.method} ${call.path}`)
}

/** The body of the last request with this method and path. */
export function lastBody(method: string, path: string): Record<string, unknown> | undefined {
  return callsOf('api_request')
    .filter((call) => call.method === method && call.path === path)
    .at(-1)?.body as Record<string, unknown> | undefined
}
