import { beforeEach, describe, expect, it, vi } from 'vitest'
import { ApiFacade, AuthFacade, downloadPdf, pickFile, pickImages } from './bridge'
import { invokeCommand } from './invoke'
import { pagedResult } from './paging.svelte'
import { buildQuery } from './query'
import { loadStaff, staffName } from './staff'

vi.mock('./invoke', async (original) => ({ ...(await original()), invokeCommand: vi.fn() }))
const invoke = vi.mocked(invokeCommand)

beforeEach(() => {
  invoke.mockReset()
  invoke.mockResolvedValue(null)
})

describe('ApiFacade and AuthFacade', () => {
  const body = { name: 'Иван' }
  it.each([
    [
      'get',
      () => ApiFacade.get('/api/v1/team'),
      'api_request',
      { method: 'GET', path: '/api/v1/team', body: null },
    ],
    [
      'post',
      () => ApiFacade.post('/api/v1/leads', body),
      'api_request',
      { method: 'POST', path: '/api/v1/leads', body },
    ],
    [
      'post without body',
      () => ApiFacade.post('/api/v1/x'),
      'api_request',
      { method: 'POST', path: '/api/v1/x', body: null },
    ],
    [
      'put',
      () => ApiFacade.put('/api/v1/leads/1', body),
      'api_request',
      { method: 'PUT', path: '/api/v1/leads/1', body },
    ],
    [
      'patch',
      () => ApiFacade.patch('/api/v1/leads/1', body),
      'api_request',
      { method: 'PATCH', path: '/api/v1/leads/1', body },
    ],
    [
      'del',
      () => ApiFacade.del('/api/v1/leads/1'),
      'api_request',
      { method: 'DELETE', path: '/api/v1/leads/1', body: null },
    ],
    [
      'upload',
      () => ApiFacade.upload('/api/v1/objects/1/photos', '/tmp/a.jpg'),
      'api_upload',
      { path: '/api/v1/objects/1/photos', filePath: '/tmp/a.jpg', field: 'file' },
    ],
    [
      'login',
      () => AuthFacade.login('a@b.ru', ' p '),
      'login',
      { email: 'a@b.ru', password: ' p ' },
    ],
    ['logout', () => AuthFacade.logout(), 'logout', {}],
    ['status', () => AuthFacade.status(), 'auth_status', {}],
  ])('%s sends the right command', async (_name, call, command, args) => {
    await call()
    expect(invoke.mock.calls).toEqual([[command, ...(Object.keys(args).length ? [args] : [])]])
  })

  it('passes the host text of a failure unchanged', async () => {
    invoke.mockRejectedValue('Неверный email или пароль.')
    await expect(ApiFacade.get('/api/v1/dashboard')).rejects.toBe('Неверный email или пароль.')
  })
})

describe('dialogs', () => {
  it.each([
    [null, []],
    ['/home/a.jpg', ['/home/a.jpg']],
    [
      ['/a.png', '/b.png'],
      ['/a.png', '/b.png'],
    ],
  ])('pickImages turns %j into %j', async (answer, paths) => {
    invoke.mockResolvedValue(answer)
    expect(await pickImages()).toEqual(paths)
    expect(invoke).toHaveBeenCalledWith('plugin:dialog|open', {
      options: {
        multiple: true,
        filters: [
          { name: 'Изображения', extensions: ['jpg', 'jpeg', 'png', 'webp', 'gif', 'heic'] },
        ],
      },
    })
  })

  it.each([
    [null, null],
    ['/a.pdf', '/a.pdf'],
    [['/a.pdf', '/b.pdf'], '/a.pdf'],
    [[], null],
  ])('pickFile turns %j into %j', async (answer, path) => {
    invoke.mockResolvedValue(answer)
    expect(await pickFile()).toBe(path)
  })

  it('downloadPdf sends nothing when the save dialog is cancelled', async () => {
    invoke.mockResolvedValue(null)
    expect(await downloadPdf('/api/v1/objects/1/pdf', 'obj.pdf')).toBe(false)
    expect(invoke.mock.calls.map(([command]) => command)).toEqual(['plugin:dialog|save'])
  })

  it('downloadPdf saves, opens, and ignores a failure to open', async () => {
    invoke.mockImplementation(async (command) => {
      if (command === 'plugin:dialog|save') return '/home/u/obj.pdf'
      if (command === 'plugin:opener|open_path') throw 'нет программы'
      return null
    })
    expect(await downloadPdf('/api/v1/objects/1/pdf', 'obj.pdf')).toBe(true)
    expect(invoke.mock.calls).toEqual([
      [
        'plugin:dialog|save',
        { options: { defaultPath: 'obj.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] } },
      ],
      ['api_download', { path: '/api/v1/objects/1/pdf', savePath: '/home/u/obj.pdf' }],
      ['plugin:opener|open_path', { path: '/home/u/obj.pdf' }],
    ])
  })

  it('downloadPdf passes on a failed download', async () => {
    invoke.mockImplementation(async (command) => {
      if (command === 'plugin:dialog|save') return '/home/u/obj.pdf'
      throw 'Ошибка сети'
    })
    await expect(downloadPdf('/p', 'obj.pdf')).rejects.toBe('Ошибка сети')
  })
})

describe('lists and staff', () => {
  it.each([
    [
      { items: [1, 2], total: 21 },
      { items: [1, 2], total: 21 },
    ],
    [{}, { items: [], total: 0 }],
    [null, { items: [], total: 0 }],
  ])('pagedResult(%j) is %j', (value, result) => {
    expect(pagedResult(value)).toEqual(result)
  })

  it.each([
    [{ page: 1, pageSize: 20, status: '', q: null, managerId: undefined }, '?page=1&pageSize=20'],
    [
      { q: 'Иванов & сын', active: false },
      '?q=%D0%98%D0%B2%D0%B0%D0%BD%D0%BE%D0%B2+%26+%D1%81%D1%8B%D0%BD&active=false',
    ],
    [{ status: '' }, ''],
  ])('buildQuery(%j) is %j', (params, query) => {
    expect(buildQuery(params)).toBe(query)
  })

  it.each([
    ['the team', [{ id: 1, name: 'Анна' }], [{ id: 1, name: 'Анна' }]],
    ['no answer', null, []],
    ['an answer that is no list', { items: [] }, []],
  ])('loadStaff with %s', async (_name, answer, staff) => {
    invoke.mockResolvedValue(answer)
    expect(await loadStaff()).toEqual(staff)
  })

  it('loadStaff ignores a failure', async () => {
    invoke.mockRejectedValue('Нет доступа')
    expect(await loadStaff()).toEqual([])
    expect(staffName([{ id: 1, name: 'Анна' }], 1)).toBe('Анна')
    expect(staffName([{ id: 1, name: 'Анна' }], 2)).toBe('—')
  })
})
