import { flushSync } from 'svelte'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { answerCommands, callsOf, pending, settle } from '../test/host'
import { PagedList } from './paging.svelte'

vi.mock('./invoke', async (original) => ({ ...(await original()), invokeCommand: vi.fn() }))

type Row = { id: number }
const rows = (from: number, count: number): Row[] =>
  Array.from({ length: count }, (_, i) => ({ id: from + i }))

/** A server whose answers the test releases one by one, in any order. */
function heldServer() {
  const held: { path: string; answer: ReturnType<typeof pending> }[] = []
  answerCommands({
    api_request: ({ path }) => {
      const answer = pending()
      held.push({ path: String(path), answer })
      return answer.promise
    },
  })
  return held
}

let list: PagedList<Row, { status: string; q: string | null }>
beforeEach(() => {
  list = new PagedList('/api/v1/leads', { status: '', q: null })
})

describe('PagedList', () => {
  it('sends the page, the page size and only the filters that are set', async () => {
    answerCommands({ api_request: () => ({ items: rows(1, 2), total: 2 }) })
    list.filters.status = 'New'
    await list.search()
    expect(callsOf('api_request').map((call) => call.path)).toEqual([
      '/api/v1/leads?status=New&page=1&pageSize=20',
    ])
    expect([list.items, list.total, list.page, list.loading]).toEqual([rows(1, 2), 2, 1, false])
  })

  it('keeps only the latest answer when an older one arrives last', async () => {
    const held = heldServer()
    list.toPage(2)
    list.toPage(3)
    held[1]!.answer.resolve({ items: rows(41, 20), total: 100 })
    await settle()
    held[0]!.answer.resolve({ items: rows(21, 20), total: 100 })
    await settle()
    expect([list.page, list.items[0], list.loading]).toEqual([3, { id: 41 }, false])
  })

  it('ignores the failure of a request that a newer one overtook', async () => {
    const held = heldServer()
    list.toPage(2)
    list.search()
    held[1]!.answer.resolve({ items: rows(1, 20), total: 30 })
    held[0]!.answer.reject('Ошибка сети')
    await settle()
    expect([list.page, list.error, list.loading]).toEqual([1, '', false])
  })

  it('leaves the page where it was when a page step fails', async () => {
    answerCommands({ api_request: () => ({ items: rows(1, 20), total: 45 }) })
    await list.load()
    answerCommands({ api_request: () => Promise.reject('Сервер недоступен') })
    await list.toPage(2)
    expect([list.page, list.items[0], list.error]).toEqual([1, { id: 1 }, 'Сервер недоступен'])
  })

  it('shows the last page that exists when the list shrank under the page', async () => {
    answerCommands({ api_request: () => ({ items: rows(21, 1), total: 21 }) })
    await list.toPage(2)
    answerCommands({
      api_request: ({ path }) =>
        String(path).includes('page=2')
          ? { items: [], total: 20 }
          : { items: rows(1, 20), total: 20 },
    })
    await list.load()
    expect(callsOf('api_request').map((call) => call.path)).toEqual([
      '/api/v1/leads?page=2&pageSize=20',
      '/api/v1/leads?page=1&pageSize=20',
    ])
    expect([list.page, list.total, list.items.length]).toEqual([1, 20, 20])
  })

  it('starts loading at once and clears the error of the last try', async () => {
    answerCommands({ api_request: () => Promise.reject('Нет связи') })
    await list.load()
    expect(list.error).toBe('Нет связи')
    const held = heldServer()
    list.load()
    flushSync()
    expect([list.loading, list.error]).toEqual([true, ''])
    held[0]!.answer.resolve({ items: [], total: 0 })
    await settle()
    expect([list.loading, list.items, list.total]).toEqual([false, [], 0])
  })
})
