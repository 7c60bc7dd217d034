// The host as tests see it: each test answers the commands it cares about. Test files mock
// '../foundation/invoke' (the one seam) before using this.
import { onTestFinished, vi } from 'vitest'
import { invokeCommand } from '../foundation/invoke'

type Handler = (args: Record<string, unknown>) => unknown

/** Answers commands by name; an unexpected command fails the way the host would, with a text. */
export function answerCommands(handlers: Record<string, Handler>) {
  const invoke = vi.mocked(invokeCommand)
  invoke.mockReset()
  invoke.mockImplementation(async (command, args = {}) => {
    const handler = handlers[command]
    if (!handler) throw `неожиданная команда ${command}`
    return handler(args)
  })
  return invoke
}

/** The arguments of every call of one command, in order. */
export function callsOf(command: string): Record<string, unknown>[] {
  return vi
    .mocked(invokeCommand)
    .mock.calls.filter(([name]) => name === command)
    .map(([, args]) => args ?? {})
}

/** Lets every answer already given reach the page: the screen's awaits, then its redraw. */
export const settle = () => new Promise((resolve) => setTimeout(resolve))

/** A promise the test settles itself, to look at the page while a command is running. */
export function pending<T = unknown>() {
  let resolve!: (value: T) => void
  let reject!: (reason: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

/**
 * Answers the page's confirmations (the host turns `confirm` into a native OK/Cancel dialog) and
 * records the questions asked: `expect(answerConfirm(false)).toHaveBeenCalledWith('Удалить?')`.
 */
export function answerConfirm(ok: boolean) {
  const confirm = vi.spyOn(window, 'confirm').mockReturnValue(ok)
  onTestFinished(() => confirm.mockRestore())
  return confirm
}

/** Handlers for the native file dialogs, to spread into `answerCommands`; null is a cancel. */
export const fileDialogs = {
  open: (picked: string | string[] | null): Record<string, Handler> => ({
    'plugin:dialog|open': () => picked,
  }),
  save: (chosen: string | null): Record<string, Handler> => ({
    'plugin:dialog|save': () => chosen,
  }),
}

/**
 * Drops files the way the host announces a drop: the granted paths and a point of the page.
 * jsdom lays nothing out, so the point is made to land on `onto` (null: outside every element).
 */
export function dropFiles(onto: Element | null, paths: string[]) {
  const original = document.elementFromPoint
  document.elementFromPoint = () => onto
  onTestFinished(() => {
    document.elementFromPoint = original
  })
  window.dispatchEvent(new CustomEvent('tvrl-drop', { detail: { paths, x: 10, y: 20 } }))
}
