// Everything the screens ask of the host, built on `invokeCommand`: the CRM server, the session,
// native dialogs and the system opener.
import { invokeCommand } from './invoke'

export { errorText } from './invoke'

type Method = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE'

/** The text of a call made without a session, or after the server refused to renew it. */
export const UNAUTHORIZED_TEXT = 'не авторизован'

let sessionRefused: () => void = () => {}

/** Who hears that a call to the server was refused for want of a session. */
export function onSessionRefused(listener: () => void): void {
  sessionRefused = listener
}

// Every call that goes to the server with the session passes here.
async function authorized<T>(command: string, args: Record<string, unknown>): Promise<T> {
  try {
    return await invokeCommand<T>(command, args)
  } catch (e) {
    if (e === UNAUTHORIZED_TEXT) sessionRefused()
    throw e
  }
}

function request<T>(method: Method, path: string, body?: unknown): Promise<T> {
  return authorized<T>('api_request', { method, path, body: body ?? null })
}

export const ApiFacade = {
  get: <T = unknown>(path: string) => request<T>('GET', path),
  post: <T = unknown>(path: string, body?: unknown) => request<T>('POST', path, body),
  put: <T = unknown>(path: string, body?: unknown) => request<T>('PUT', path, body),
  patch: <T = unknown>(path: string, body?: unknown) => request<T>('PATCH', path, body),
  del: <T = unknown>(path: string) => request<T>('DELETE', path),
  upload: <T = unknown>(path: string, filePath: string, field = 'file') =>
    authorized<T>('api_upload', { path, filePath, field }),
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

// Native dialogs and the system opener.

type DialogAnswer = string | string[] | null

export const IMAGE_EXTENSIONS = ['jpg', 'jpeg', 'png', 'webp', 'gif', 'heic']

/** Whether a path names a picture by the extensions the image dialog offers. */
export function isImagePath(path: string): boolean {
  const dot = path.lastIndexOf('.')
  return dot > path.lastIndexOf('/') && IMAGE_EXTENSIONS.includes(path.slice(dot + 1).toLowerCase())
}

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

/** Closes the window for good, after the user agreed to lose what was not saved. */
export async function closeWindow(): Promise<void> {
  await invokeCommand('plugin:window|close')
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
  await authorized('api_download', { path, savePath })
  try {
    await invokeCommand('plugin:opener|open_path', { path: savePath })
  } catch {
    // The file is saved; a missing PDF viewer is not the download's failure.
  }
  return true
}
