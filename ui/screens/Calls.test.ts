import { render, screen, within } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { answerCommands, callsOf, settle } from '../test/host'
import Calls from './Calls.svelte'
import { callDuration } from './calls'

vi.mock('../foundation/invoke', async (original) => ({
  ...(await original()),
  invokeCommand: vi.fn(),
}))

const CALL = {
  id: 1,
  callDate: '2024-03-05T09:30:00',
  direction: 'Inbound',
  callerNumber: '89185551234',
  status: 'Answered',
  duration: 75,
  leadId: 41,
  recordingUrl: 'http://127.0.0.1:8787/files/calls/1.wav',
}

const cells = (row: HTMLElement) =>
  within(row)
    .getAllByRole('cell')
    .map((cell) => cell.textContent?.trim())

function serve(page: (n: number) => unknown) {
  answerCommands({
    api_request: ({ path }) => page(Number(/page=(\d+)/.exec(String(path))![1])),
    'plugin:opener|open_url': () => null,
  })
}

describe('call durations', () => {
  it.each([
    [null, '—'],
    [0, '0:00'],
    [59, '0:59'],
    [75, '1:15'],
    [600, '10:00'],
    [3600, '60:00'],
  ])('%j seconds read %j', (seconds, text) => {
    expect(callDuration(seconds)).toBe(text)
  })
})

describe('Calls', () => {
  it('shows each call, follows the lead link and opens the recording in the system browser', async () => {
    serve(() => ({
      items: [
        CALL,
        { ...CALL, id: 2, direction: 'Transfer', duration: null, leadId: null, recordingUrl: null },
      ],
      total: 2,
    }))
    render(Calls)
    await settle()
    expect(callsOf('api_request').map((c) => c.path)).toEqual(['/api/v1/calls?page=1&pageSize=20'])
    const rows = screen.getAllByRole('row').slice(1)
    expect(rows.map(cells)).toEqual([
      ['05.03.2024, 09:30', 'Входящий', '89185551234', 'Answered', '1:15', '#41', '▶ Запись'],
      ['05.03.2024, 09:30', 'Transfer', '89185551234', 'Answered', '—', '—', '—'],
    ])
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: '▶ Запись' }))
    expect(callsOf('plugin:opener|open_url')).toEqual([{ url: CALL.recordingUrl }])
    await user.click(screen.getByRole('link', { name: '#41' }))
    expect(window.location.hash).toBe('#/leads/41')
  })

  it.each([['javascript:alert(1)'], ['file:///etc/passwd']])(
    'a recording at %j gets no button',
    async (url) => {
      serve(() => ({ items: [{ ...CALL, recordingUrl: url }], total: 1 }))
      render(Calls)
      await settle()
      expect(screen.queryByRole('button', { name: '▶ Запись' })).toBeNull()
    },
  )

  it('a total of 45 has three pages, the last with 5 calls and "Вперёд →" off', async () => {
    serve((page) => ({
      items: Array.from({ length: page < 3 ? 20 : 5 }, (_, i) => ({ ...CALL, id: page * 100 + i })),
      total: 45,
    }))
    render(Calls)
    await settle()
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: 'Вперёд →' }))
    await user.click(screen.getByRole('button', { name: 'Вперёд →' }))
    expect(screen.getByText('Стр. 3 из 3 · всего 45')).toBeInTheDocument()
    expect(screen.getAllByRole('row')).toHaveLength(6)
    expect(screen.getByRole('button', { name: 'Вперёд →' })).toBeDisabled()
    expect(callsOf('api_request').at(-1)!.path).toBe('/api/v1/calls?page=3&pageSize=20')
  })

  it('a failed first load shows the text and "Звонков нет"', async () => {
    answerCommands({ api_request: () => Promise.reject('Недостаточно прав: calls.view') })
    render(Calls)
    await settle()
    expect(screen.getByRole('alert')).toHaveTextContent('Недостаточно прав: calls.view')
    expect(screen.getByText('Звонков нет')).toHaveClass('empty')
  })
})
