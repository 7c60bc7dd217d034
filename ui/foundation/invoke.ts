// The only way out of the page: every native command and shell operation goes through
// `invokeCommand`, which hands it to the invoke function the host publishes as `window.tvrl`.

type JsonObject = Record<string, unknown>

interface HostBridge {
  invoke(command: string, args: JsonObject): Promise<unknown>
}

declare global {
  interface Window {
    tvrl?: HostBridge
  }
}

/** The text shown when the page runs outside the program (for example in an ordinary browser). */
export const NO_HOST_TEXT = 'Интерфейс открыт вне программы TVRL: команды недоступны.'

export async function invokeCommand<T = unknown>(
  command: string,
  args: JsonObject = {},
): Promise<T> {
  const host = window.tvrl
  if (!host) throw NO_HOST_TEXT
  return (await host.invoke(command, args)) as T
}

/** The host rejects with one plain text; anything else (a script error) is shown as text too. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message
  return String(error)
}
