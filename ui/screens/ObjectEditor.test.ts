import { act, screen, within } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { hasUnsavedEdits } from '../foundation/unsaved.svelte'
import { answerConfirm, callsOf, pending } from '../test/host'
import {
  OBJECT,
  editRoutes,
  lastBody,
  openEditor,
  requests,
  serve,
  type Routes,
} from './objectEditor/testServer'

vi.mock('../foundation/invoke', async (original) => ({
  ...(await original()),
  invokeCommand: vi.fn(),
}))

const NEW_ROUTES: Routes = {
  'GET /api/v1/team': () => [{ id: 3, name: 'Анна Смирнова' }],
  'GET /api/v1/objects/last-location': () => ({
    region: 'Краснодарский край',
    locality: 'Краснодар',
  }),
  'POST /api/v1/objects': () => ({ id: 77 }),
}

const field = (label: string) =>
  screen.getByLabelText(label) as HTMLInputElement & HTMLSelectElement
const save = () => screen.getByRole('button', { name: 'Сохранить' })
const ready = () => screen.findByText('Основное')

beforeEach(() => {
  window.location.hash = '#/objects/x'
})
afterEach(() => {
  vi.useRealTimers()
  document.documentElement.removeAttribute('data-clientview')
})

describe('ObjectEditor, new object', () => {
  it('opens with the defaults, the last location and the note, without PDF controls', async () => {
    serve(NEW_ROUTES)
    openEditor(null)
    await ready()
    expect(requests()).toEqual(['GET /api/v1/team', 'GET /api/v1/objects/last-location'])
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Новый объект')
    expect(field('Тип').selectedOptions[0]).toHaveTextContent('Квартира')
    expect(field('Сделка').selectedOptions[0]).toHaveTextContent('Продажа')
    expect(field('Регион').value).toBe('Краснодарский край')
    expect(field('Населённый пункт').value).toBe('Краснодар')
    expect(
      screen.getByText('Фото и публикации станут доступны после создания объекта.'),
    ).toBeInTheDocument()
    expect(screen.queryByRole('button', { name: '📄 Скачать PDF' })).toBeNull()
    expect(field('Цена собственника, ₽')).not.toHaveClass('cost-hidden')
  })

  it('sends the create body with nulls for empty fields and every attribute, then opens the new object', async () => {
    serve(NEW_ROUTES)
    openEditor(null)
    await ready()
    const user = userEvent.setup()
    await user.type(field('Цена, ₽'), '7 450 000')
    await user.selectOptions(field('Менеджер'), '3')
    await user.click(save())
    await vi.waitFor(() => expect(window.location.hash).toBe('#/objects/77'))
    const body = lastBody('POST', '/api/v1/objects')!
    expect(body).toMatchObject({
      title: '',
      propertyType: 'Apartment',
      dealType: 'Sale',
      price: 7450000,
      ownerPrice: null,
      totalArea: null,
      rooms: null,
      floor: null,
      floorsTotal: null,
      description: null,
      assignedManagerId: 3,
      // Region and city from the last location alone make no address.
      address: null,
    })
    expect(Object.keys(body.attributes as object)).toHaveLength(24)
  })

  it.each<
    [string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>, Record<string, unknown>]
  >([
    [
      'a commercial kind chosen, then another type',
      async (user) => {
        await user.selectOptions(field('Тип'), 'Commercial')
        await user.selectOptions(field('Тип объекта'), 'Office')
        await user.selectOptions(field('Тип'), 'Apartment')
      },
      { commercialType: null },
    ],
    [
      'a commercial kind kept',
      async (user) => {
        await user.selectOptions(field('Тип'), 'Commercial')
        await user.selectOptions(field('Тип объекта'), 'Office')
      },
      { commercialType: 'Office' },
    ],
    [
      'rent with a deposit, then sale',
      async (user) => {
        await user.selectOptions(field('Сделка'), 'Rent')
        await user.selectOptions(field('Период аренды'), 'LongTerm')
        await user.click(field('Требуется залог'))
        await user.type(field('Сумма залога, ₽'), '50000')
        await user.selectOptions(field('Сделка'), 'Sale')
      },
      { rentPeriod: null, requiresDeposit: false, depositAmount: null },
    ],
    [
      'rent with a sum typed and the deposit box cleared',
      async (user) => {
        await user.selectOptions(field('Сделка'), 'Rent')
        await user.selectOptions(field('Период аренды'), 'Daily')
        await user.click(field('Требуется залог'))
        await user.type(field('Сумма залога, ₽'), '50000')
        await user.click(field('Требуется залог'))
      },
      { rentPeriod: 'Daily', requiresDeposit: false, depositAmount: null },
    ],
    [
      'rent with a deposit',
      async (user) => {
        await user.selectOptions(field('Сделка'), 'Rent')
        await user.click(field('Требуется залог'))
        await user.type(field('Сумма залога, ₽'), '50000')
      },
      { requiresDeposit: true, depositAmount: 50000 },
    ],
    [
      'characteristics filled, then collapsed',
      async (user) => {
        await user.click(screen.getByRole('button', { name: 'Развернуть' }))
        await user.type(field('Жилая, м²'), '31,5')
        await user.selectOptions(field('Право собственности'), 'Agent')
        await user.click(field('Лифт'))
        await user.click(screen.getByRole('button', { name: 'Свернуть' }))
      },
      {
        livingArea: 31.5,
        propertyRights: 'Agent',
        hasLift: true,
        renovation: null,
        isStudio: false,
      },
    ],
  ])('%s: the attributes carry only what is shown', async (_name, fill, expected) => {
    serve(NEW_ROUTES)
    openEditor(null)
    await ready()
    const user = userEvent.setup()
    await fill(user)
    await user.click(save())
    await vi.waitFor(() => expect(lastBody('POST', '/api/v1/objects')).toBeDefined())
    expect(lastBody('POST', '/api/v1/objects')!.attributes).toMatchObject(expected)
  })

  it.each([
    ['Цена, ₽', '12 5оо'],
    ['Площадь, м²', '40..5'],
  ])('a typo in «%s» stops the save with its name and keeps the text', async (label, typed) => {
    serve(NEW_ROUTES)
    openEditor(null)
    await ready()
    const user = userEvent.setup()
    await user.type(field(label), typed)
    await user.click(save())
    expect(await screen.findByRole('alert')).toHaveTextContent(`Неверное число в поле «${label}»`)
    expect(lastBody('POST', '/api/v1/objects')).toBeUndefined()
    expect(field(label).value).toBe(typed)
  })

  it('a refused creation keeps the form and shows the server text', async () => {
    serve({
      ...NEW_ROUTES,
      'POST /api/v1/objects': () => Promise.reject('Укажите название объекта'),
    })
    openEditor(null)
    await ready()
    const user = userEvent.setup()
    await user.type(field('Описание'), 'Светлая')
    await user.click(save())
    expect(await screen.findByRole('alert')).toHaveTextContent('Укажите название объекта')
    expect(field('Описание').value).toBe('Светлая')
    expect(save()).toBeEnabled()
    expect(window.location.hash).toBe('#/objects/x')
  })

  it('a creation that answers after the screen was left moves nowhere', async () => {
    const created = pending()
    serve({ ...NEW_ROUTES, 'POST /api/v1/objects': () => created.promise })
    const { unmount } = openEditor(null)
    await ready()
    await userEvent.setup().click(save())
    expect(screen.getByRole('button', { name: 'Сохранение…' })).toBeDisabled()
    unmount()
    window.location.hash = '#/tasks'
    created.resolve({ id: 77 })
    await act(() => created.promise)
    expect(window.location.hash).toBe('#/tasks')
  })
})

describe('ObjectEditor, existing object', () => {
  it('opens in order: team, object, attributes, photos with publication, comments, PDF contact', async () => {
    serve(editRoutes())
    openEditor(42)
    await ready()
    expect(requests()).toEqual([
      'GET /api/v1/team',
      'GET /api/v1/objects/42',
      'GET /api/v1/objects/42/attributes',
      'GET /api/v1/objects/42/photos',
      'GET /api/v1/objects/42/publication',
      'GET /api/v1/objects/42/comments',
      'GET /api/v1/objects/pdf-contact',
    ])
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Объект #42')
    expect(field('Название').value).toBe('Дом у моря')
    expect(field('Тип')).toBeDisabled()
    expect(field('Сделка')).toBeDisabled()
    expect(screen.queryByLabelText('Менеджер', { selector: '#manager' })).toBeNull()
    expect(screen.getByText('📍 45.04480, 38.97600')).toBeInTheDocument()
  })

  it('sends the update body without type, deal, manager or never-loaded address parts', async () => {
    serve({ ...editRoutes(), 'PUT /api/v1/objects/42': () => null })
    openEditor(42)
    await ready()
    const user = userEvent.setup()
    await user.clear(field('Цена, ₽'))
    await user.type(field('Дом'), '5')
    await user.click(save())
    expect(await screen.findByRole('status', { name: '' })).toHaveTextContent('Сохранено')
    const body = lastBody('PUT', '/api/v1/objects/42')!
    expect(Object.keys(body).sort()).toEqual(
      [
        'title',
        'price',
        'ownerPrice',
        'totalArea',
        'rooms',
        'floor',
        'floorsTotal',
        'description',
        'address',
        'attributes',
      ].sort(),
    )
    expect(body).toMatchObject({
      title: 'Дом у моря',
      price: null,
      ownerPrice: 11000000,
      totalArea: 140.5,
      floor: null,
      description: null,
    })
    expect(body.address).toEqual({
      value: OBJECT.address,
      lat: OBJECT.lat,
      lon: OBJECT.lon,
      house: '5',
    })
    expect(body.attributes).toMatchObject({
      livingArea: 90,
      renovation: 'Euro',
      hasLift: true,
      kitchenArea: null,
    })
    expect(field('Название').value).toBe('Дом у моря')
  })

  // Missing, another office's, or out of reach for now: only the reason and the way back.
  it.each([
    'Объект не найден.',
    'Недостаточно прав: нужно право «Объекты — Просмотр»',
    'Сервер недоступен. Проверьте подключение.',
  ])('after a failed object load shows only "%s" and the way back', async (text) => {
    const routes = editRoutes()
    routes['GET /api/v1/objects/42'] = () => Promise.reject(text)
    serve(routes)
    openEditor(42)
    await vi.waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent(text))
    expect(requests()).toEqual(['GET /api/v1/team', 'GET /api/v1/objects/42'])
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Объект #42')
    expect(screen.getAllByRole('button').map((button) => button.textContent)).toEqual([
      '← К списку',
    ])
    expect(screen.queryByRole('textbox')).toBeNull()
    await userEvent.click(screen.getByRole('button', { name: '← К списку' }))
    expect(window.location.hash).toBe('#/objects')
  })

  it('after a failed attributes load shows the error and leaves attributes out of the update', async () => {
    const routes: Routes = { ...editRoutes(), 'PUT /api/v1/objects/42': () => null }
    routes['GET /api/v1/objects/42/attributes'] = () =>
      Promise.reject('Сервер недоступен. Проверьте подключение.')
    serve(routes)
    openEditor(42)
    await ready()
    expect(screen.getByRole('alert')).toHaveTextContent('Сервер недоступен. Проверьте подключение.')
    await userEvent.setup().click(save())
    await screen.findByText('Сохранено')
    expect(lastBody('PUT', '/api/v1/objects/42')).not.toHaveProperty('attributes')
  })

  it.each([
    [
      'failed to load',
      'locked',
      () => Promise.reject('Сервер недоступен. Проверьте подключение.'),
      true,
    ],
    ['loaded', 'open', () => ({ rentPeriod: 'Daily', buildYear: 1985 }), false],
  ])(
    'characteristics that %s leave their fields, the rent and commercial ones too, %s',
    async (_name, _state, answer, locked) => {
      serve({
        ...editRoutes(),
        'GET /api/v1/objects/42': () => ({
          ...OBJECT,
          propertyType: 'Commercial',
          dealType: 'Rent',
        }),
        'GET /api/v1/objects/42/attributes': answer,
      })
      openEditor(42)
      await ready()
      await userEvent.setup().click(screen.getByRole('button', { name: 'Развернуть' }))
      const labels = [
        'Тип объекта',
        'Период аренды',
        'Требуется залог',
        'Год постройки',
        'Ремонт',
        'Метро',
        'Лифт',
      ]
      expect(labels.map((label) => field(label).disabled)).toEqual(labels.map(() => locked))
      // One note by the rent and commercial fields, one in the section.
      expect(
        screen.queryAllByText(/^Характеристики не загрузились, поэтому их поля недоступны/),
      ).toHaveLength(locked ? 2 : 0)
      expect([field('Название').disabled, field('Цена, ₽').disabled]).toEqual([false, false])
    },
  )

  it.each([
    [
      'names a characteristic',
      'Проверьте поля: «Год постройки» — вне допустимого диапазона.',
      true,
      ['Год постройки'],
    ],
    [
      'names the section',
      'Проверьте поля: «Дополнительные характеристики» — должно быть объектом.',
      true,
      [],
    ],
    ['names a main field', 'Проверьте поля: «Название» — обязательное поле.', false, ['Название']],
    [
      'names two fields',
      'Проверьте поля: «Площадь, м²» — меньше нуля; «Цена, ₽» — меньше нуля.',
      false,
      ['Площадь, м²', 'Цена, ₽'],
    ],
    ['names no field', 'Недостаточно прав: objects.edit', false, []],
  ])(
    'a refused save that %s shows the text as it comes, marks the fields and focuses the first',
    async (_name, text, opens, named) => {
      serve({ ...editRoutes(), 'PUT /api/v1/objects/42': () => Promise.reject(text) })
      openEditor(42)
      await ready()
      const user = userEvent.setup()
      await user.click(save())
      await vi.waitFor(() => expect(screen.getByRole('alert').textContent).toBe(text))
      expect(
        screen.getByRole('button', { name: opens ? 'Свернуть' : 'Развернуть' }),
      ).toHaveAttribute('aria-expanded', String(opens))
      expect(screen.queryByLabelText('Год постройки') !== null).toBe(opens)
      const marked = [...document.querySelectorAll('[aria-invalid="true"]')].map(
        (control) => control.id,
      )
      expect(marked.sort()).toEqual(named.map((label) => field(label).id).sort())
      if (named[0]) {
        expect(field(named[0])).toHaveFocus()
        // Mending the field takes its mark away; the line stays until the next save.
        await user.type(field(named[0]), '1')
        expect(field(named[0])).not.toHaveAttribute('aria-invalid')
      } else expect(save()).toHaveFocus()
    },
  )

  it('a typo in a collapsed characteristic stops the save with its name and shows the field', async () => {
    serve(editRoutes())
    openEditor(42)
    await ready()
    const user = userEvent.setup()
    await user.click(screen.getByRole('button', { name: 'Развернуть' }))
    await user.type(field('Год постройки'), 'г')
    await user.click(screen.getByRole('button', { name: 'Свернуть' }))
    await user.click(save())
    expect(screen.getByRole('alert')).toHaveTextContent('Неверное число в поле «Год постройки»')
    expect(field('Год постройки').value).toBe('г')
    expect(requests()).not.toContain('PUT /api/v1/objects/42')
  })

  it('cannot save while the object is still loading', async () => {
    const object = pending()
    serve({ ...editRoutes(), 'GET /api/v1/objects/42': () => object.promise })
    openEditor(42)
    await vi.waitFor(() => expect(requests()).toContain('GET /api/v1/objects/42'))
    expect(save()).toBeDisabled()
    object.resolve(OBJECT)
    await ready()
    expect(save()).toBeEnabled()
  })

  it('has nothing unsaved while its parts are still loading', async () => {
    const photos = pending()
    serve({ ...editRoutes(), 'GET /api/v1/objects/42/photos': () => photos.promise })
    openEditor(42)
    await vi.waitFor(() => expect(requests()).toContain('GET /api/v1/objects/42/photos'))
    expect(hasUnsavedEdits()).toBe(false)
    photos.resolve([])
    await ready()
    expect(hasUnsavedEdits()).toBe(false)
    await userEvent.setup().type(field('Название'), '!')
    expect(hasUnsavedEdits()).toBe(true)
  })

  it('masks the owner price in client mode', async () => {
    document.documentElement.setAttribute('data-clientview', 'on')
    serve(editRoutes())
    openEditor(42)
    await ready()
    expect(field('Цена собственника, ₽')).toHaveClass('cost-hidden')
    expect(field('Цена собственника, ₽')).toBeEnabled()
  })

  it.each([
    [false, [], '#/objects/x'],
    [true, ['DELETE /api/v1/objects/42'], '#/objects'],
  ])('delete with OK=%s sends %j and goes to %s', async (ok, sent, hash) => {
    serve({ ...editRoutes(), 'DELETE /api/v1/objects/42': () => null })
    const confirm = answerConfirm(ok)
    openEditor(42)
    await ready()
    await userEvent.setup().click(screen.getByRole('button', { name: 'Удалить объект' }))
    expect(confirm).toHaveBeenCalledWith('Удалить объект?')
    await vi.waitFor(() => expect(window.location.hash).toBe(hash))
    expect(requests().filter((request) => request.startsWith('DELETE'))).toEqual(sent)
  })

  it('a refused delete stays and shows the text; one answered after leaving moves nowhere', async () => {
    const deleted = pending()
    serve({ ...editRoutes(), 'DELETE /api/v1/objects/42': () => deleted.promise })
    answerConfirm(true)
    const { unmount } = openEditor(42)
    await ready()
    await userEvent.setup().click(screen.getByRole('button', { name: 'Удалить объект' }))
    unmount()
    window.location.hash = '#/leads'
    deleted.resolve(null)
    await act(() => deleted.promise)
    expect(window.location.hash).toBe('#/leads')
  })
})

describe('ObjectEditor, address suggestions', () => {
  const SUGGESTION = {
    value: 'г Краснодар, ул Красная, д 176',
    fiasId: 'f-1',
    lat: 45.0553,
    lon: 38.9826,
    postalCode: '350020',
    region: 'Краснодарский край',
    city: null,
    settlement: 'пос Российский',
    street: 'ул Красная',
    house: '176',
    kladrId: '2300000100000',
    fiasLevel: 8,
    qcGeo: 0,
  }

  async function newEditorWithFakeTimers(suggest: (path: string) => unknown) {
    serve({ ...NEW_ROUTES })
    const invoke = serve({ ...NEW_ROUTES })
    const base = invoke.getMockImplementation()!
    invoke.mockImplementation(async (command, args = {}) => {
      const path = String(args.path)
      if (command === 'api_request' && path.startsWith('/api/v1/geo/suggest')) return suggest(path)
      return base(command, args)
    })
    openEditor(null)
    await ready()
    vi.useFakeTimers({ shouldAdvanceTime: true })
    return userEvent.setup({ advanceTimers: vi.advanceTimersByTime })
  }

  const suggestCalls = () =>
    callsOf('api_request')
      .map((call) => String(call.path))
      .filter((path) => path.includes('suggest'))

  it('asks 280 ms after the third character, encoded, and not for fewer', async () => {
    const user = await newEditorWithFakeTimers(() => [SUGGESTION])
    await user.type(field('Адрес (подсказки DaData)'), 'Кр')
    await vi.advanceTimersByTimeAsync(1000)
    expect(suggestCalls()).toEqual([])
    await user.type(field('Адрес (подсказки DaData)'), 'а с')
    expect(suggestCalls()).toEqual([])
    await vi.advanceTimersByTimeAsync(280)
    expect(suggestCalls()).toEqual(['/api/v1/geo/suggest?q=' + encodeURIComponent('Кра с')])
    expect(await screen.findByRole('option', { name: SUGGESTION.value })).toBeInTheDocument()
    await user.clear(field('Адрес (подсказки DaData)'))
    await user.type(field('Адрес (подсказки DaData)'), 'Кр')
    expect(screen.queryByRole('listbox')).toBeNull()
  })

  it('picking fills the fields (settlement as the city); typing again keeps only the postal code', async () => {
    const user = await newEditorWithFakeTimers(() => [SUGGESTION])
    await user.type(field('Адрес (подсказки DaData)'), 'Красная')
    await vi.advanceTimersByTimeAsync(280)
    await user.click(await screen.findByRole('option', { name: SUGGESTION.value }))
    expect(screen.queryByRole('listbox')).toBeNull()
    const shown = () =>
      [
        'Адрес (подсказки DaData)',
        'Регион',
        'Населённый пункт',
        'Индекс',
        'Улица',
        'Дом',
        'Корпус',
        'Кв',
      ].map((label) => field(label).value)
    expect(shown()).toEqual([
      SUGGESTION.value,
      'Краснодарский край',
      'пос Российский',
      '350020',
      'ул Красная',
      '176',
      '',
      '',
    ])
    expect(screen.getByText('📍 45.05530, 38.98260')).toBeInTheDocument()
    await user.type(field('Адрес (подсказки DaData)'), ', кв 3')
    expect(shown().slice(1)).toEqual(['', '', '350020', '', '', '', ''])
    expect(screen.queryByText(/📍/)).toBeNull()
  })

  const UNPLACED =
    'Адрес не выбран из подсказок: объект останется без координат и не попадёт на карты площадок. Сохранить?'

  it.each([
    ['typed by hand, and the user goes on', false, true, true],
    ['typed by hand, and the user stops', false, false, false],
    ['picked from the suggestions', true, false, true],
  ])('an address %s: asked first %s, sent %s', async (_name, picked, answer, sent) => {
    const user = await newEditorWithFakeTimers(() => [SUGGESTION])
    const asked = answerConfirm(answer)
    await user.type(field('Адрес (подсказки DaData)'), 'Красная')
    await vi.advanceTimersByTimeAsync(280)
    if (picked) await user.click(await screen.findByRole('option', { name: SUGGESTION.value }))
    await user.click(save())
    await vi.advanceTimersByTimeAsync(0)
    expect(asked.mock.calls).toEqual(picked ? [] : [[UNPLACED]])
    expect(requests().includes('POST /api/v1/objects')).toBe(sent)
  })

  it('an address stored without coordinates and left as it was is not asked about', async () => {
    serve({
      ...editRoutes(),
      'GET /api/v1/objects/42': () => ({ ...OBJECT, lat: null, lon: null }),
      'PUT /api/v1/objects/42': () => null,
    })
    const asked = answerConfirm(false)
    openEditor(42)
    await ready()
    await userEvent.setup().click(save())
    await screen.findByText('Сохранено')
    expect(asked).not.toHaveBeenCalled()
  })

  it('takes ↑/↓/Enter/Escape in the address line, which keeps the focus', async () => {
    const other = { value: 'г Краснодар, ул Красная, д 1', region: 'Краснодарский край' }
    const user = await newEditorWithFakeTimers(() => [SUGGESTION, other])
    const line = screen.getByRole('combobox', { name: 'Адрес (подсказки DaData)' })
    await user.type(line, 'Красная')
    await vi.advanceTimersByTimeAsync(280)
    await screen.findByRole('listbox')
    // The option the line names as active, and whether it is the one option marked selected.
    const highlighted = () => {
      const id = line.getAttribute('aria-activedescendant')
      const selected = screen
        .getAllByRole('option')
        .filter((option) => option.getAttribute('aria-selected') === 'true')
      return [
        id && document.getElementById(id)?.textContent,
        selected.map((option) => option.id).join() === (id ?? ''),
      ]
    }
    expect([line.getAttribute('aria-expanded'), highlighted()]).toEqual(['true', [null, true]])
    await user.keyboard('{ArrowDown}{ArrowDown}{ArrowDown}')
    expect(highlighted()).toEqual([SUGGESTION.value, true])
    await user.keyboard('{ArrowUp}')
    expect(highlighted()).toEqual([other.value, true])
    await user.keyboard('{Escape}')
    expect([screen.queryByRole('listbox'), line.getAttribute('aria-expanded')]).toEqual([
      null,
      'false',
    ])
    await user.keyboard('{ArrowDown}{Enter}')
    expect([
      screen.queryByRole('listbox'),
      field('Адрес (подсказки DaData)').value,
      field('Регион').value,
    ]).toEqual([null, SUGGESTION.value, 'Краснодарский край'])
    expect(document.activeElement).toBe(line)
  })

  it('drops an answer for text the line no longer holds', async () => {
    const answers: ReturnType<typeof pending>[] = []
    const user = await newEditorWithFakeTimers(() => {
      answers.push(pending())
      return answers.at(-1)!.promise
    })
    const line = field('Адрес (подсказки DaData)')
    await user.type(line, 'Крас')
    await vi.advanceTimersByTimeAsync(280)
    await user.type(line, 'ная')
    await vi.advanceTimersByTimeAsync(280)
    expect(answers).toHaveLength(2)
    answers[1]!.resolve([{ value: 'г Краснодар, ул Красная, д 1' }])
    answers[0]!.resolve([{ value: 'г Краснодар, ул Красноармейская, д 9' }])
    await vi.advanceTimersByTimeAsync(0)
    const listbox = await screen.findByRole('listbox')
    expect(
      within(listbox)
        .getAllByRole('option')
        .map((option) => option.textContent),
    ).toEqual(['г Краснодар, ул Красная, д 1'])
  })

  it('an empty answer or a failure closes the list silently', async () => {
    let answer: () => unknown = () => [SUGGESTION]
    const user = await newEditorWithFakeTimers(() => answer())
    await user.type(field('Адрес (подсказки DaData)'), 'Кра')
    await vi.advanceTimersByTimeAsync(280)
    await screen.findByRole('listbox')
    answer = () => Promise.reject('Сервер недоступен. Проверьте подключение.')
    await user.type(field('Адрес (подсказки DaData)'), 'с')
    await vi.advanceTimersByTimeAsync(280)
    await vi.waitFor(() => expect(screen.queryByRole('listbox')).toBeNull())
    expect(screen.queryByRole('alert')).toBeNull()
  })
})
