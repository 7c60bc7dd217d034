import { get } from 'svelte/store'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { answerCommands, callsOf } from '../test/host'
import type { Lead } from '../screens/leads'
import {
  LONGEST_PAUSE_MS,
  LOOK_EVERY_MS,
  notificationsOn,
  setNotificationsOn,
  waitingLeads,
  watchLeads,
} from './leadWatch'
import { signedIn } from './session'

vi.mock('./invoke', async (original) => ({ ...(await original()), invokeCommand: vi.fn() }))

const lead = (id: number, extra: Partial<Lead> = {}): Lead => ({
  id,
  contactName: `Клиент ${id}`,
  phone: '89991234567',
  email: null,
  message: null,
  source: 'Avito',
  status: 'New',
  assignedManagerId: null,
  objectId: null,
  createdAt: '2026-12-16T08:00:00Z',
  ...extra,
})

// The server as the watcher sees it: the first page of new leads (newest first), or a refusal.
let answer: () => unknown
let stop: (() => void) | undefined

function serve(...ids: number[]) {
  answer = () => ({ items: ids.map((id) => lead(id)), total: ids.length })
}

const looks = () => callsOf('api_request').length
const notified = () => callsOf('plugin:notification|notify')

async function start() {
  stop = watchLeads()
  await vi.advanceTimersByTimeAsync(0)
}

async function nextLook(ms = LOOK_EVERY_MS) {
  await vi.advanceTimersByTimeAsync(ms)
}

beforeEach(() => {
  vi.useFakeTimers()
  localStorage.clear()
  serve()
  answerCommands({
    api_request: () => answer(),
    'plugin:notification|notify': () => null,
  })
})

afterEach(() => {
  stop?.()
  stop = undefined
  vi.useRealTimers()
})

describe('the lead watcher', () => {
  it('asks for the first page of new leads; its first look only remembers', async () => {
    serve(3, 2, 1)
    await start()
    expect(callsOf('api_request')).toEqual([
      { method: 'GET', path: '/api/v1/leads?status=New&page=1&pageSize=20', body: null },
    ])
    expect(notified()).toEqual([])
    expect(get(waitingLeads)).toBe(3)
  })

  it('announces each new lead once, newest on top, with name, phone and source', async () => {
    serve(2, 1)
    await start()
    answer = () => ({
      items: [
        lead(4, { contactName: 'Анна Смирнова', phone: '+7 916 000-11-22', source: 'CIAN' }),
        lead(3),
        lead(2),
      ],
      total: 7,
    })
    await nextLook()
    await nextLook()
    expect(notified()).toEqual([
      { title: 'Новая заявка', body: 'Клиент 3\n+7 (999) 123-45-67 · Авито', route: 'leads/3' },
      { title: 'Новая заявка', body: 'Анна Смирнова\n+7 (916) 000-11-22 · ЦИАН', route: 'leads/4' },
    ])
    expect(get(waitingLeads)).toBe(7)
  })

  it('leaves out what a lead does not have', async () => {
    await start()
    answer = () => ({ items: [lead(9, { phone: null, source: 'Unknown' })], total: 1 })
    await nextLook()
    // An unknown source code is shown as it came, like everywhere else.
    expect(notified()[0]?.body).toBe('Клиент 9\nUnknown')
  })

  it('keeps the seen leads across a restart, and a sign-in starts afresh', async () => {
    serve(1)
    await start()
    stop!()
    serve(2, 1)
    await start()
    expect(notified().map((call) => call.route)).toEqual(['leads/2'])

    stop!()
    signedIn('anna@agency.ru')
    serve(3, 2, 1)
    await start()
    expect(notified()).toHaveLength(1)
  })

  it('keeps the newest 500 seen leads', async () => {
    serve(...Array.from({ length: 600 }, (_, i) => 600 - i))
    await start()
    stop!()
    serve(600, 101, 100)
    await start()
    expect(notified().map((call) => call.route)).toEqual(['leads/100'])
  })

  it.each([
    ['a network failure', 'сеть: соединение отклонено'],
    ['a refusal', 'Доступ запрещён'],
  ])(
    'says nothing about %s and asks ever more rarely, then as usual again',
    async (_name, text) => {
      answer = () => Promise.reject(text)
      await start()
      const pauses: number[] = []
      for (let look = 1; look <= 5; look++) {
        const before = looks()
        let waited = 0
        while (looks() === before) {
          await vi.advanceTimersByTimeAsync(1000)
          waited += 1000
        }
        pauses.push(waited)
      }
      expect(pauses).toEqual([60_000, 120_000, 240_000, 300_000, 300_000])
      expect(notified()).toEqual([])

      serve(1)
      await nextLook(LONGEST_PAUSE_MS)
      const before = looks()
      await nextLook()
      expect(looks()).toBe(before + 1)
    },
  )

  it('stops asking when stopped (sign-out) and clears the count', async () => {
    serve(1)
    await start()
    expect(get(waitingLeads)).toBe(1)
    stop!()
    stop = undefined
    await nextLook(LONGEST_PAUSE_MS)
    expect(looks()).toBe(1)
    expect(get(waitingLeads)).toBe(0)
  })

  it('drops an answer that comes back after the stop', async () => {
    let release!: (value: unknown) => void
    answer = () => new Promise((resolve) => (release = resolve))
    stop = watchLeads()
    stop()
    stop = undefined
    release({ items: [lead(1)], total: 1 })
    await nextLook()
    expect(get(waitingLeads)).toBe(0)
    expect(looks()).toBe(1)
  })

  it('remembers but does not announce while notifications are off', async () => {
    expect(notificationsOn()).toBe(true)
    await start()
    setNotificationsOn(false)
    serve(1)
    await nextLook()
    setNotificationsOn(true)
    serve(2, 1)
    await nextLook()
    expect(notified().map((call) => call.route)).toEqual(['leads/2'])
  })
})
