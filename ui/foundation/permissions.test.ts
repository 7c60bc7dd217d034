import { describe, expect, it } from 'vitest'
import { groupPermissions, PermissionCatalogue } from './permissions'

describe('PermissionCatalogue', () => {
  it('holds 64 distinct permissions, 25 of them scopable', () => {
    expect(PermissionCatalogue).toHaveLength(64)
    expect(new Set(PermissionCatalogue.map((p) => p.key)).size).toBe(64)
    expect(PermissionCatalogue.filter((p) => p.scopable)).toHaveLength(25)
  })

  it('forms 14 groups in first-seen order, each in list order', () => {
    const groups = groupPermissions().map((g) => [
      g.name,
      g.permissions.length,
      g.permissions.filter((p) => p.scopable).length,
    ])
    expect(groups).toEqual([
      ['Объекты', 11, 9],
      ['Заявки', 6, 6],
      ['Задачи', 6, 6],
      ['Аналитика', 4, 4],
      ['Сотрудники', 5, 0],
      ['Роли', 5, 0],
      ['Офисы', 4, 0],
      ['Выгрузка', 5, 0],
      ['Биллинг', 5, 0],
      ['Сайт', 4, 0],
      ['Настройки', 2, 0],
      ['Блог', 5, 0],
      ['Аудит', 1, 0],
      ['Мобильное', 1, 0],
    ])
  })

  it.each([
    ['objects.export', false],
    ['objects.import', false],
    ['objects.view_owner_price', true],
    ['users.assign_roles', false],
  ])('%j scopable: %j', (key, scopable) => {
    expect(PermissionCatalogue.find((p) => p.key === key)?.scopable).toBe(scopable)
  })

  it('groups an interleaved list by first occurrence', () => {
    const list = [
      { key: 'b.1', group: 'B', label: '1', scopable: false },
      { key: 'a.1', group: 'A', label: '1', scopable: false },
      { key: 'b.2', group: 'B', label: '2', scopable: false },
    ]
    expect(groupPermissions(list).map((g) => [g.name, g.permissions.map((p) => p.key)])).toEqual([
      ['B', ['b.1', 'b.2']],
      ['A', ['a.1']],
    ])
  })
})
