import { describe, expect, it, vi } from 'vitest'
import { pending, settle } from '../test/host'
import { RecordLoader } from './loader.svelte'

describe('RecordLoader', () => {
  it('stores the answer and clears loading; a failure shows the text and keeps the data', async () => {
    const fetch = vi.fn<() => Promise<string>>().mockResolvedValue('первый')
    const loader = new RecordLoader(fetch, '')
    expect(await loader.load()).toBe(true)
    expect([loader.data, loader.loading, loader.error]).toEqual(['первый', false, ''])
    fetch.mockRejectedValue('Запись не найдена.')
    expect(await loader.load()).toBe(false)
    expect([loader.data, loader.loading, loader.error]).toEqual([
      'первый',
      false,
      'Запись не найдена.',
    ])
  })

  it.each([
    ['an answer', (old: ReturnType<typeof pending<string>>) => old.resolve('старый')],
    ['a failure', (old: ReturnType<typeof pending<string>>) => old.reject('Ошибка сети')],
  ])('drops %s that arrives after a newer request settled', async (_name, settleOld) => {
    const first = pending<string>()
    const second = pending<string>()
    const fetch = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise)
    const loader = new RecordLoader<string>(fetch, '')
    const older = loader.load()
    const newer = loader.load()
    second.resolve('новый')
    expect(await newer).toBe(true)
    settleOld(first)
    expect(await older).toBe(false)
    await settle()
    expect([loader.data, loader.loading, loader.error]).toEqual(['новый', false, ''])
  })

  it('stays loading while the latest request runs, whatever older ones do', async () => {
    const first = pending<string>()
    const second = pending<string>()
    const fetch = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise)
    const loader = new RecordLoader<string>(fetch, '')
    loader.load()
    loader.load()
    first.resolve('старый')
    await settle()
    expect([loader.data, loader.loading]).toEqual(['', true])
  })
})
