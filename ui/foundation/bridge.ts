// Everything the screens ask of the host, built on `invokeCommand`: the CRM server, the session,
// native dialogs and the system opener, plus the shapes shared by paged lists and staff pickers.
import { invokeCommand } from './invoke'

export { errorText } from './invoke'

type Method = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE'

function request<T>(method: Method, path: string, body?: unknown): Promise<T> {
  return invokeCommand<T>('api_request', { method, path, body: body ?? null })
}

export const ApiFacade = {
  get: <T = unknown>(path: string) => request<T>('GET', path),
  post: <T = unknown>(path: string, body?: unknown) => request<T>('POST', path, body),
  put: <T = unknown>(path: string, body?: unknown) => request<T>('PUT', path, body),
  patch: <T = unknown>(path: string, body?: unknown) => request<T>('PATCH', path, body),
  del: <T = unknown>(path: string) => request<T>('DELETE', path),
  upload: <T = unknown>(path: string, filePath: string, field = 'file') =>
    invokeCommand<T>('api_upload', { path, filePath, field }),
}

export const AuthFacade = {
  status: () => invokeCommand<boolean>('auth_status').then((stored) => stored === true),
  login: async (email: string, password: string) => {
    await invokeCommand('login', { email, password })
  },
  logout: async () => {
    await invokeCommand('logout')
  },
}

/** The answer of every paged list endpoint, with its absent parts filled in. */
export interface PagedResult<T> {
  items: T[]
  total: number
}

export function pagedResult<T>(value: unknown): PagedResult<T> {
  const raw = (value ?? {}) as { items?: T[] | null; total?: number | null }
  return { items: raw.items ?? [], total: raw.total ?? 0 }
}

export const PAGE_SIZE = 20

export function pageCount(total: number, pageSize = PAGE_SIZE): number {
  return Math.max(1, Math.ceil(total / pageSize))
}

/** Staff directory: a failure only costs the names, so it never reaches the screen. */
export interface StaffMember {
  id: number
  name: string
}

export async function loadStaff(): Promise<StaffMember[]> {
  try {
    return (await ApiFacade.get<StaffMember[] | null>('/api/v1/team')) ?? []
  } catch {
    return []
  }
}

export function staffName(staff: readonly StaffMember[], id: number | null | undefined): string {
  if (id == null) return '—'
  return staff.find((member) => member.id === id)?.name ?? '—'
}

// Native dialogs and the system opener.

type DialogAnswer = string | string[] | null

const IMAGE_EXTENSIONS = ['jpg', 'jpeg', 'png', 'webp', 'gif', 'heic']

export async function pickImages(multiple = true): Promise<string[]> {
  const answer = await invokeCommand<DialogAnswer>('plugin:dialog|open', {
    options: { multiple, filters: [{ name: 'Изображения', extensions: IMAGE_EXTENSIONS }] },
  })
  if (answer == null) return []
  return Array.isArray(answer) ? answer : [answer]
}

export async function pickFile(): Promise<string | null> {
  const answer = await invokeCommand<DialogAnswer>('plugin:dialog|open', {
    options: { multiple: false, filters: [] },
  })
  if (Array.isArray(answer)) return answer[0] ?? null
  return answer ?? null
}

export async function openExternal(url: string): Promise<void> {
  await invokeCommand('plugin:opener|open_url', { url })
}

/** Saves a server PDF where the user chooses and opens it; false when the user cancelled. */
export async function downloadPdf(path: string, suggestedName: string): Promise<boolean> {
  const savePath = await invokeCommand<string | null>('plugin:dialog|save', {
    options: { defaultPath: suggestedName, filters: [{ name: 'PDF', extensions: ['pdf'] }] },
  })
  if (!savePath) return false
  await invokeCommand('api_download', { path, savePath })
  try {
    await invokeCommand('plugin:opener|open_path', { path: savePath })
  } catch {
    // The file is saved; a missing PDF viewer is not the download's failure.
  }
  return true
}
