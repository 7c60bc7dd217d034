import { describe, expect, it } from 'vitest'
import {
  activityEntity,
  activityIcon,
  activityLabel,
  DealStatusLabels,
  labelOf,
  LeadSourceLabels,
  optionsOf,
  roleLabel,
  statusTone,
} from './vocab'

describe('labelOf', () => {
  it.each([
    ['Avito', 'Авито'],
    ['YandexRealty', 'Яндекс'],
    ['Billboard', 'Billboard'],
    ['toString', 'toString'],
    ['', '—'],
    [null, '—'],
    [undefined, '—'],
  ])('LeadSourceLabels %j gives %j', (code, label) => {
    expect(labelOf(LeadSourceLabels, code)).toBe(label)
  })

  it('lists a dictionary in its own order', () => {
    expect(optionsOf(DealStatusLabels).map(([, label]) => label)).toEqual([
      'Открыта',
      'Завершена',
      'Отменена',
    ])
  })
})

describe('roleLabel', () => {
  it.each([
    ['office_head', 'Другое имя', 'Руководитель отдела'],
    ['owner', null, 'Владелец'],
    [null, 'Стажёр', 'Стажёр'],
    ['custom_role', '', 'custom_role'],
    ['custom_role', 'Свой', 'Свой'],
    [null, null, '—'],
    ['', '', '—'],
  ])('%j with the name %j gives %j', (code, name, label) => {
    expect(roleLabel(code, name)).toBe(label)
  })
})

describe('statusTone', () => {
  it.each([
    ['Active', 'ok'],
    ['Won', 'ok'],
    ['Done', 'ok'],
    ['Completed', 'ok'],
    ['Succeeded', 'ok'],
    ['Draft', 'muted'],
    ['New', 'muted'],
    ['Open', 'muted'],
    ['Trialing', 'muted'],
    ['Sold', 'muted'],
    ['Rented', 'muted'],
    ['Invited', 'muted'],
    ['PastDue', 'muted'],
    [null, 'muted'],
    ['OnModeration', 'warn'],
    ['InProgress', 'warn'],
    ['Scheduled', 'warn'],
    ['Reserved', 'warn'],
    ['Postponed', 'warn'],
    ['Pending', 'warn'],
    ['Lost', 'bad'],
    ['Spam', 'bad'],
    ['Canceled', 'bad'],
    ['Cancelled', 'bad'],
    ['Archived', 'bad'],
    ['Suspended', 'bad'],
  ])('%j is %j', (code, tone) => {
    expect(statusTone(code)).toBe(tone)
  })
})

describe('activity', () => {
  it.each([
    ['create', 'object', '➕', 'Создал', 'объект'],
    ['update', 'lead', '✏️', 'Изменил', 'заявку'],
    ['delete', 'member', '🗑', 'Удалил / в архив', 'сотрудника'],
    ['export', 'report', '•', 'export', ''],
  ])('%j of %j', (action, entity, icon, label, noun) => {
    expect([activityIcon(action), activityLabel(action), activityEntity(entity)]).toEqual([
      icon,
      label,
      noun,
    ])
  })
})
