// The side column of an existing object: photos, comments, status and manager, publication, PDF.
import { cleanup, screen, within } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { answerConfirm, callsOf, dropFiles, fileDialogs, pending, settle } from '../../test/host'
import { editRoutes, openEditor, requests, serve, type Routes } from './testServer'

vi.mock('../../foundation/invoke', async (original) => ({
  ...(await original()),
  invokeCommand: vi.fn(),
}))

const OBJECT = '/api/v1/objects/42'
const PHOTO = {
  id: 7,
  url: 'http://127.0.0.1:8080/files/7.jpg',
  thumbUrl: 'http://127.0.0.1:8080/files/7-t.jpg',
  fileName: 'фасад.jpg',
  isCover: true,
}

async function openWith(routes: Partial<Routes>, extra: Parameters<typeof serve>[1] = {}) {
  serve({ ...editRoutes(), ...routes } as Routes, extra)
  openEditor(42)
  await screen.findByText('Основное')
  return userEvent.setup()
}

const count = (request: string) => requests().filter((sent) => sent === request).length
const alert = () => screen.queryByRole('alert')?.textContent ?? ''

describe('photos', () => {
  it('uploads each chosen image in turn, keeps going past a failure and reloads once', async () => {
    const user = await openWith(
      {
        [`UPLOAD ${OBJECT}/photos`]: (file) =>
          file === '/tmp/b.png' ? Promise.reject('Файл не является изображением') : { id: 1 },
      },
      fileDialogs.open(['/tmp/a.jpg', '/tmp/b.png', '/tmp/c.webp']),
    )
    await user.click(screen.getByRole('button', { name: '+ Добавить' }))
    await vi.waitFor(() => expect(count(`GET ${OBJECT}/photos`)).toBe(2))
    expect(callsOf('api_upload').map((call) => [call.filePath, call.field])).toEqual([
      ['/tmp/a.jpg', 'file'],
      ['/tmp/b.png', 'file'],
      ['/tmp/c.webp', 'file'],
    ])
    expect(callsOf('plugin:dialog|open')[0]).toEqual({
      options: {
        multiple: true,
        filters: [
          { name: 'Изображения', extensions: ['jpg', 'jpeg', 'png', 'webp', 'gif', 'heic'] },
        ],
      },
    })
    expect(alert()).toBe('Файл не является изображением')
  })

  it('a cancelled dialog changes nothing, not even the error line', async () => {
    const routes = { [`GET ${OBJECT}/attributes`]: () => Promise.reject('Ошибка 500') }
    const user = await openWith(routes, fileDialogs.open(null))
    await user.click(screen.getByRole('button', { name: '+ Добавить' }))
    expect(callsOf('api_upload')).toEqual([])
    expect(count(`GET ${OBJECT}/photos`)).toBe(1)
    expect(alert()).toBe('Ошибка 500')
  })

  it('shows tiles: the cover without "★", an empty thumbnail as the full image, a foreign URL not at all', async () => {
    await openWith({
      [`GET ${OBJECT}/photos`]: () => [
        PHOTO,
        {
          ...PHOTO,
          id: 8,
          isCover: false,
          thumbUrl: '',
          url: 'https://cdn.example/8.jpg',
          fileName: 'кухня.jpg',
        },
        {
          ...PHOTO,
          id: 9,
          isCover: false,
          thumbUrl: null,
          url: 'javascript:alert(1)',
          fileName: 'x.jpg',
        },
      ],
    })
    const tiles = [...document.querySelectorAll('.photo')] as HTMLElement[]
    expect(tiles.map((tile) => tile.querySelector('img')?.getAttribute('src') ?? null)).toEqual([
      PHOTO.thumbUrl,
      'https://cdn.example/8.jpg',
      null,
    ])
    expect(
      tiles.map((tile) =>
        within(tile)
          .queryAllByRole('button')
          .map((button) => button.textContent),
      ),
    ).toEqual([['✕'], ['★', '✕'], ['★', '✕']])
    expect(within(tiles[0]!).getByText('Обложка')).toHaveClass('cover-tag')
    expect(within(tiles[1]!).getByRole('img')).toHaveAttribute('alt', 'кухня.jpg')
  })

  it('"★" makes a cover and reloads; a refusal shows its text', async () => {
    let refuse = false
    const user = await openWith({
      [`GET ${OBJECT}/photos`]: () => [{ ...PHOTO, isCover: false }],
      [`PATCH ${OBJECT}/photos/7/cover`]: () =>
        refuse ? Promise.reject('Недостаточно прав: objects.edit') : null,
    })
    await user.click(screen.getByRole('button', { name: 'Сделать обложкой' }))
    await vi.waitFor(() => expect(count(`GET ${OBJECT}/photos`)).toBe(2))
    expect(callsOf('api_request').find((call) => call.method === 'PATCH')?.body).toEqual({})
    refuse = true
    await user.click(screen.getByRole('button', { name: 'Сделать обложкой' }))
    await vi.waitFor(() => expect(alert()).toBe('Недостаточно прав: objects.edit'))
    expect(count(`GET ${OBJECT}/photos`)).toBe(2)
  })

  it.each([
    [false, 0, 1],
    [true, 1, 2],
  ])('"✕" asks first; OK=%s sends %i deletions', async (ok, deletions, photoLoads) => {
    const user = await openWith({
      [`GET ${OBJECT}/photos`]: () => [PHOTO],
      [`DELETE ${OBJECT}/photos/7`]: () => null,
    })
    const confirm = answerConfirm(ok)
    await user.click(screen.getByRole('button', { name: 'Удалить' }))
    expect(confirm).toHaveBeenCalledWith('Удалить фото?')
    await vi.waitFor(() => expect(count(`GET ${OBJECT}/photos`)).toBe(photoLoads))
    expect(count(`DELETE ${OBJECT}/photos/7`)).toBe(deletions)
  })
})

describe('comments', () => {
  const COMMENT = {
    id: 1,
    userName: 'Анна Смирнова',
    createdAt: '2024-01-05T09:07:05',
    text: 'Первая строка\nвторая',
    attachmentUrl: null,
    attachmentFileName: null,
  }

  it.each([
    ['Анна Смирнова', 'АС'],
    ['анна мария смирнова', 'АМ'],
    ['Анна', 'А'],
    ['', '—'],
  ])('the avatar of %j reads %s', async (userName, expected) => {
    await openWith({ [`GET ${OBJECT}/comments`]: () => [{ ...COMMENT, userName }] })
    expect(document.querySelector('.comment-avatar')?.textContent).toBe(expected)
  })

  // A date formatter holds engine memory that the page's garbage collector does not count; one
  // made per visit piled up in a window left open all week.
  it('makes no new date formatter when an object is opened again', async () => {
    const withComment = { [`GET ${OBJECT}/comments`]: () => [COMMENT] }
    await openWith(withComment)
    cleanup()
    const made = vi.spyOn(Intl, 'DateTimeFormat')
    await openWith(withComment)
    expect(screen.getByText('05.01.2024, 09:07:05')).toBeInTheDocument()
    expect(made).not.toHaveBeenCalled()
    made.mockRestore()
  })

  it('shows the time with seconds, the text with its breaks, and attachment links only for web addresses', async () => {
    await openWith({
      [`GET ${OBJECT}/comments`]: () => [
        COMMENT,
        {
          ...COMMENT,
          id: 2,
          text: '',
          attachmentUrl: 'http://127.0.0.1:8080/files/plan.pdf',
          attachmentFileName: 'план.pdf',
        },
        {
          ...COMMENT,
          id: 3,
          text: '',
          attachmentUrl: 'file:///etc/passwd',
          attachmentFileName: 'passwd',
        },
      ],
    })
    const comments = [...document.querySelectorAll('.comment')] as HTMLElement[]
    expect(within(comments[0]!).getByText('05.01.2024, 09:07:05')).toHaveClass('muted')
    expect(comments[0]!.querySelector('.comment-text')?.textContent).toBe('Первая строка\nвторая')
    expect(comments[1]!.querySelector('.comment-text')).toBeNull()
    const link = within(comments[1]!).getByRole('link', { name: '📎 план.pdf' })
    expect(link).toHaveAttribute('href', 'http://127.0.0.1:8080/files/plan.pdf')
    expect(link).toHaveAttribute('target', '_blank')
    expect(link).toHaveAttribute('rel', 'noopener')
    expect(within(comments[2]!).queryByRole('link')).toBeNull()
    expect(comments[2]).toHaveTextContent('📎 passwd')
  })

  it('white space alone sends nothing; a file alone makes an empty comment with the file attached', async () => {
    const user = await openWith(
      {
        [`POST ${OBJECT}/comments`]: () => ({ id: 31 }),
        [`UPLOAD ${OBJECT}/comments/31/attachment`]: () => null,
      },
      fileDialogs.open('/tmp/план.pdf'),
    )
    await user.type(screen.getByPlaceholderText('Написать комментарий…'), '   ')
    await user.click(screen.getByRole('button', { name: 'Отправить' }))
    expect(count(`POST ${OBJECT}/comments`)).toBe(0)
    await user.click(screen.getByRole('button', { name: '📎 Прикрепить файл' }))
    await user.click(screen.getByRole('button', { name: 'Отправить' }))
    await vi.waitFor(() => expect(count(`GET ${OBJECT}/comments`)).toBe(2))
    expect(callsOf('api_request').find((call) => call.method === 'POST')?.body).toEqual({
      text: '',
    })
    expect(callsOf('api_upload')).toEqual([
      { path: `${OBJECT}/comments/31/attachment`, filePath: '/tmp/план.pdf', field: 'file' },
    ])
    expect(screen.getByPlaceholderText('Написать комментарий…')).toHaveValue('')
    expect(screen.getByRole('button', { name: '📎 Прикрепить файл' })).toBeInTheDocument()
  })

  it('a refused comment keeps the text and the file', async () => {
    const user = await openWith(
      { [`POST ${OBJECT}/comments`]: () => Promise.reject('Недостаточно прав: objects.comment') },
      fileDialogs.open('/tmp/план.pdf'),
    )
    await user.type(screen.getByPlaceholderText('Написать комментарий…'), '  Звонил собственник ')
    await user.click(screen.getByRole('button', { name: '📎 Прикрепить файл' }))
    await user.click(screen.getByRole('button', { name: 'Отправить' }))
    await vi.waitFor(() => expect(alert()).toBe('Недостаточно прав: objects.comment'))
    expect(callsOf('api_request').find((call) => call.method === 'POST')?.body).toEqual({
      text: 'Звонил собственник',
    })
    expect(screen.getByPlaceholderText('Написать комментарий…')).toHaveValue(
      '  Звонил собственник ',
    )
    expect(screen.getByRole('button', { name: 'Файл выбран ✓' })).toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Отправить' })).toBeEnabled()
  })

  it('a comment whose file fails says so, and the form is cleared since the comment exists', async () => {
    const user = await openWith(
      {
        [`POST ${OBJECT}/comments`]: () => ({ id: 31 }),
        [`UPLOAD ${OBJECT}/comments/31/attachment`]: () => Promise.reject('Файл больше 20 МБ'),
      },
      fileDialogs.open('/tmp/big.zip'),
    )
    await user.type(screen.getByPlaceholderText('Написать комментарий…'), 'Договор')
    await user.click(screen.getByRole('button', { name: '📎 Прикрепить файл' }))
    await user.click(screen.getByRole('button', { name: 'Отправить' }))
    await vi.waitFor(() =>
      expect(alert()).toBe('Комментарий добавлен, но файл не прикреплён: Файл больше 20 МБ'),
    )
    expect(screen.getByPlaceholderText('Написать комментарий…')).toHaveValue('')
    expect(count(`GET ${OBJECT}/comments`)).toBe(2)
  })
})

describe('files dropped from the file manager', () => {
  const photoCard = () => screen.getByRole('heading', { name: 'Фотографии' }).closest('.card')!
  const commentForm = () =>
    screen.getByPlaceholderText('Написать комментарий…').closest('.comment-form')!

  it('pictures dropped on the photo card go up in turn, each failure on the line, other files named and left out', async () => {
    await openWith({
      [`UPLOAD ${OBJECT}/photos`]: (file) =>
        file === '/tmp/b.PNG' ? Promise.reject('Файл не является изображением') : { id: 1 },
    })
    dropFiles(within(photoCard() as HTMLElement).getByText('Фото нет'), [
      '/tmp/a.jpg',
      '/tmp/отчёт.pdf',
      '/tmp/b.PNG',
      '/tmp/c.webp',
    ])
    await vi.waitFor(() => expect(count(`GET ${OBJECT}/photos`)).toBe(2))
    expect(callsOf('api_upload').map((call) => call.filePath)).toEqual([
      '/tmp/a.jpg',
      '/tmp/b.PNG',
      '/tmp/c.webp',
    ])
    expect(alert()).toBe('Файл не является изображением')

    dropFiles(photoCard(), ['/tmp/отчёт.pdf', '/tmp/архив.tar.gz'])
    await vi.waitFor(() =>
      expect(alert()).toBe(
        'Загрузить можно только изображения (jpg, jpeg, png, webp, gif, heic): «отчёт.pdf», «архив.tar.gz»',
      ),
    )
    expect(callsOf('api_upload')).toHaveLength(3)
  })

  it('one file dropped on the comment form is attached and sent with the comment; two are refused', async () => {
    const user = await openWith({
      [`POST ${OBJECT}/comments`]: () => ({ id: 31 }),
      [`UPLOAD ${OBJECT}/comments/31/attachment`]: () => null,
    })
    dropFiles(commentForm(), ['/tmp/a.pdf', '/tmp/b.pdf'])
    await vi.waitFor(() =>
      expect(alert()).toBe('К комментарию прикрепляется один файл: перетащите только его'),
    )
    expect(screen.getByRole('button', { name: '📎 Прикрепить файл' })).toBeInTheDocument()

    dropFiles(screen.getByRole('button', { name: '📎 Прикрепить файл' }), ['/tmp/план.pdf'])
    await user.click(await screen.findByRole('button', { name: 'Файл выбран ✓' }))
    await user.click(screen.getByRole('button', { name: 'Отправить' }))
    await vi.waitFor(() =>
      expect(callsOf('api_upload')).toEqual([
        { path: `${OBJECT}/comments/31/attachment`, filePath: '/tmp/план.pdf', field: 'file' },
      ]),
    )
  })

  it('a drop anywhere else, or an announcement without paths, does nothing', async () => {
    await openWith({})
    dropFiles(screen.getByText('Основное'), ['/tmp/a.jpg'])
    dropFiles(null, ['/tmp/a.jpg'])
    dropFiles(photoCard(), [])
    window.dispatchEvent(new CustomEvent('tvrl-drop', { detail: { paths: [1], x: 0, y: 0 } }))
    await settle()
    expect(callsOf('api_upload')).toEqual([])
    expect(count(`GET ${OBJECT}/photos`)).toBe(1)
    expect(alert()).toBe('')
  })
})

describe('status and manager', () => {
  const statusSelect = () => screen.getByRole('combobox', { name: 'Статус' }) as HTMLSelectElement
  const managerSelect = () =>
    screen.getByRole('combobox', { name: 'Менеджер' }) as HTMLSelectElement

  it('a saved status says so; a refused one redraws the stored status', async () => {
    let refuse = false
    const user = await openWith({
      [`PATCH ${OBJECT}/status`]: () =>
        refuse ? Promise.reject('Недостаточно прав: objects.change_status') : null,
    })
    await user.selectOptions(statusSelect(), 'Reserved')
    await vi.waitFor(() => expect(screen.getByText('Статус обновлён')).toHaveClass('success'))
    expect(statusSelect().value).toBe('Reserved')
    refuse = true
    await user.selectOptions(statusSelect(), 'Sold')
    await vi.waitFor(() => expect(alert()).toBe('Недостаточно прав: objects.change_status'))
    expect(statusSelect().value).toBe('Reserved')
    expect(
      callsOf('api_request')
        .filter((call) => call.method === 'PATCH')
        .map((call) => call.body),
    ).toEqual([{ status: 'Reserved' }, { status: 'Sold' }])
  })

  it('a status outside the dictionary shows no choice, and any option can be sent', async () => {
    const user = await openWith({
      [`GET ${OBJECT}`]: () => ({ id: 42, title: 'X', status: 'Frozen' }),
      [`PATCH ${OBJECT}/status`]: () => null,
    })
    expect(statusSelect().selectedIndex).toBe(-1)
    await user.selectOptions(statusSelect(), 'Draft')
    await vi.waitFor(() => expect(screen.getByText('Статус обновлён')).toBeInTheDocument())
  })

  it.each([
    ['5', { managerId: '5' }, '5'],
    ['', { managerId: '' }, ''],
  ])('choosing %j sends %j', async (choice, body, shown) => {
    const user = await openWith({ [`PATCH ${OBJECT}/assign`]: () => null })
    expect(managerSelect().value).toBe('3')
    await user.selectOptions(managerSelect(), choice)
    await vi.waitFor(() => expect(screen.getByText('Менеджер назначен')).toBeInTheDocument())
    expect(callsOf('api_request').find((call) => call.method === 'PATCH')?.body).toEqual(body)
    expect(managerSelect().value).toBe(shown)
  })

  it("offers no blocked member but the object's own, until someone else takes the object", async () => {
    const team = [
      { id: 3, name: 'Анна Смирнова', status: 'Suspended' },
      { id: 5, name: 'Игорь Ким', status: 'Active' },
      { id: 9, name: 'Олег Пан', status: 'Suspended' },
    ]
    const user = await openWith({
      'GET /api/v1/team': () => team,
      [`PATCH ${OBJECT}/assign`]: () => null,
    })
    const offered = () => [...managerSelect().options].map((option) => option.text)
    expect(managerSelect().value).toBe('3')
    expect(offered()).toEqual(['— не назначен —', 'Анна Смирнова', 'Игорь Ким'])
    await user.selectOptions(managerSelect(), '5')
    await vi.waitFor(() => expect(offered()).toEqual(['— не назначен —', 'Игорь Ким']))
  })
})

describe('publication', () => {
  const ENTRIES = [
    { platform: 'avito', label: 'Авито', enabled: true },
    { platform: 'cian', label: 'ЦИАН', enabled: false },
  ]

  it('shows "—" without platforms', async () => {
    await openWith({})
    const card = screen.getByText('Публикация на площадках').closest('.card') as HTMLElement
    expect(within(card).getByText('—')).toHaveClass('muted')
  })

  it('a ticked box sends false and clears; a refusal keeps the box; a click while running is ignored', async () => {
    const answer = pending()
    let respond: () => unknown = () => answer.promise
    const user = await openWith({
      [`GET ${OBJECT}/publication`]: () => structuredClone(ENTRIES),
      [`POST ${OBJECT}/publication`]: () => respond(),
    })
    const avito = screen.getByRole('checkbox', { name: 'Авито' })
    await user.click(avito)
    await user.click(screen.getByText('Авито'))
    answer.resolve(null)
    await vi.waitFor(() => expect(avito).not.toBeChecked())
    expect(
      callsOf('api_request')
        .filter((call) => call.method === 'POST')
        .map((call) => call.body),
    ).toEqual([{ platform: 'avito', enabled: false }])
    respond = () => Promise.reject('Площадка ЦИАН не подключена')
    const cian = screen.getByRole('checkbox', { name: 'ЦИАН' })
    await user.click(cian)
    await vi.waitFor(() => expect(alert()).toBe('Площадка ЦИАН не подключена'))
    expect(cian).not.toBeChecked()
  })
})

describe('PDF', () => {
  const contactSelect = () =>
    screen.getByRole('combobox', { name: 'Чьи контакты в PDF' }) as HTMLSelectElement
  const pdfButton = () => screen.getByTitle('Скачать презентацию объекта в PDF')

  it('saves with the chosen contacts under object-42.pdf, busy meanwhile, and opens the file', async () => {
    const download = pending()
    const user = await openWith(
      {},
      {
        ...fileDialogs.save('/home/agent/object-42.pdf'),
        api_download: () => download.promise,
        'plugin:opener|open_path': () => null,
      },
    )
    await user.selectOptions(contactSelect(), 'creator')
    await user.click(pdfButton())
    await vi.waitFor(() => expect(pdfButton()).toHaveTextContent('Готовим…'))
    expect(pdfButton()).toBeDisabled()
    expect(callsOf('plugin:dialog|save')[0]).toEqual({
      options: { defaultPath: 'object-42.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] },
    })
    expect(callsOf('api_download')).toEqual([
      { path: `${OBJECT}/pdf?contact=creator`, savePath: '/home/agent/object-42.pdf' },
    ])
    download.resolve(null)
    await vi.waitFor(() => expect(pdfButton()).toHaveTextContent('📄 Скачать PDF'))
    expect(callsOf('plugin:opener|open_path')).toEqual([{ path: '/home/agent/object-42.pdf' }])
  })

  it.each([
    ['a cancelled dialog', '', { ...fileDialogs.save(null) }],
    [
      'a failed download',
      'Не удалось скачать PDF: Объект не найден',
      { ...fileDialogs.save('/tmp/o.pdf'), api_download: () => Promise.reject('Объект не найден') },
    ],
  ])('%s leaves the error line %j', async (_name, expected, extra) => {
    const user = await openWith({}, extra)
    await user.click(pdfButton())
    await vi.waitFor(() => expect(pdfButton()).toBeEnabled())
    expect(alert()).toBe(expected)
  })

  it.each([
    ['untouched', false, 'creator'],
    ['chosen before the default arrived', true, 'printer'],
  ])('the server default applies only to a select left %s', async (_name, touch, expected) => {
    const contact = pending()
    serve({ ...editRoutes(), 'GET /api/v1/objects/pdf-contact': () => contact.promise })
    openEditor(42)
    await vi.waitFor(() => expect(requests()).toContain('GET /api/v1/objects/pdf-contact'))
    expect(contactSelect().value).toBe('printer')
    if (touch) {
      await userEvent.setup().selectOptions(contactSelect(), 'creator')
      await userEvent.setup().selectOptions(contactSelect(), 'printer')
    }
    contact.resolve({ contact: 'creator' })
    await screen.findByText('Основное')
    expect(contactSelect().value).toBe(expected)
  })
})
