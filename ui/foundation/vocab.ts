// Russian labels for the server's English codes. Each dictionary's order is the order in which a
// select built from it lists its options (string keys keep their insertion order).
import { EMPTY } from './format'

export type Labels = Readonly<Record<string, string>>

export const PropertyTypeLabels: Labels = {
  Apartment: 'Квартира',
  House: 'Дом',
  Room: 'Комната',
  Commercial: 'Коммерция',
  Land: 'Участок',
  HousePartial: 'Часть дома',
  Townhouse: 'Таунхаус',
  Cottage: 'Коттедж',
}

export const DealTypeLabels: Labels = { Sale: 'Продажа', Rent: 'Аренда' }

export const ObjectStatusLabels: Labels = {
  Draft: 'Черновик',
  OnModeration: 'На модерации',
  Active: 'Активен',
  Reserved: 'Бронь',
  Sold: 'Продан',
  Rented: 'Сдан',
  Archived: 'Архив',
}

export const LeadStatusLabels: Labels = {
  New: 'Новая',
  InProgress: 'В работе',
  Scheduled: 'Показ назначен',
  Won: 'Успех',
  Lost: 'Отказ',
  Spam: 'Спам',
}

export const LeadSourceLabels: Labels = {
  Visitka: 'Визитка',
  ObjectPage: 'Карточка объекта',
  Phone: 'Телефон',
  Avito: 'Авито',
  CIAN: 'ЦИАН',
  YandexRealty: 'Яндекс',
  DomClick: 'ДомКлик',
  Mobile: 'Моб. прил.',
  Import: 'Импорт',
  Telegram: 'Telegram',
  Manual: 'Вручную',
  Api: 'API',
  Other: 'Другое',
}

export const TaskStatusLabels: Labels = {
  New: 'Новая',
  InProgress: 'В работе',
  Done: 'Выполнена',
  Canceled: 'Отменена',
  Postponed: 'Отложена',
}

export const TaskPriorityLabels: Labels = {
  Low: 'Низкий',
  Normal: 'Обычный',
  High: 'Высокий',
  Urgent: 'Срочно',
}

// Deals spell Cancelled with two l, tasks Canceled with one: both are server codes.
export const DealStatusLabels: Labels = {
  Open: 'Открыта',
  Completed: 'Завершена',
  Cancelled: 'Отменена',
}

export const RenovationLabels: Labels = {
  None: 'Без ремонта',
  Cosmetic: 'Косметический',
  Euro: 'Евроремонт',
  Designer: 'Дизайнерский',
}

export const BuildingMaterialLabels: Labels = {
  Brick: 'Кирпич',
  Panel: 'Панель',
  Monolith: 'Монолит',
  Block: 'Блочный',
  Wood: 'Дерево',
  Other: 'Другое',
}

export const BalconyLabels: Labels = {
  None: 'Нет',
  Balcony: 'Балкон',
  Loggia: 'Лоджия',
  BalconyAndLoggia: 'Балкон и лоджия',
}

export const BathroomLabels: Labels = {
  Combined: 'Совмещённый',
  Separate: 'Раздельный',
  Several: 'Несколько',
}

export const ParkingLabels: Labels = {
  None: 'Нет',
  Yard: 'Во дворе',
  Underground: 'Подземная',
  MultiLevel: 'Многоуровневая',
  Guarded: 'Охраняемая',
}

export const LandCategoryLabels: Labels = {
  IZHS: 'ИЖС',
  SNT: 'СНТ',
  DNP: 'ДНП',
  Commercial: 'Коммерческая',
  Farm: 'Фермерская',
}

export const RentPeriodLabels: Labels = { LongTerm: 'Месяц', Daily: 'Сутки' }

export const CommercialTypeLabels: Labels = {
  AutoRepair: 'Автосервис',
  Business: 'Готовый бизнес',
  FreePurpose: 'Помещение свободного назначения',
  Hotel: 'Гостиница',
  Land: 'Земли коммерческого назначения',
  Manufacturing: 'Производственное помещение',
  Office: 'Офисное помещение',
  PublicCatering: 'Общепит',
  Retail: 'Торговое помещение',
  Warehouse: 'Склад',
}

export const RoleLabels: Labels = {
  owner: 'Владелец',
  admin: 'Администратор',
  office_head: 'Руководитель отдела',
  manager: 'Риелтор',
  assistant: 'Помощник',
  viewer: 'Наблюдатель',
}

export const ActivityActionLabels: Labels = {
  login: 'Вход в систему',
  create: 'Создал',
  update: 'Изменил',
  status: 'Сменил статус',
  delete: 'Удалил / в архив',
}

export const ActivityActionIcons: Labels = {
  login: '\u{1F511}',
  create: '\u2795',
  update: '\u270F\uFE0F',
  status: '\u{1F501}',
  delete: '\u{1F5D1}',
}

/** The kind of record in the accusative, so that it follows the action label. */
export const ActivityEntityLabels: Labels = {
  object: 'объект',
  lead: 'заявку',
  task: 'задачу',
  deal: 'сделку',
  photo: 'фото',
  member: 'сотрудника',
}

function has(labels: Labels, code: string): boolean {
  return Object.hasOwn(labels, code)
}

/** The label of a code; the code itself when the dictionary lacks it; "—" when there is none. */
export function labelOf(labels: Labels, code: string | null | undefined): string {
  if (!code) return EMPTY
  return has(labels, code) ? labels[code]! : code
}

/** The options of a select built from a dictionary, in the dictionary's order. */
export function optionsOf(labels: Labels): [code: string, label: string][] {
  return Object.entries(labels)
}

/** System roles by their code; custom roles (no code) show their own name. */
export function roleLabel(code: string | null | undefined, name?: string | null): string {
  if (code && has(RoleLabels, code)) return RoleLabels[code]!
  if (name) return name
  return code || EMPTY
}

export function activityIcon(action: string): string {
  return has(ActivityActionIcons, action) ? ActivityActionIcons[action]! : '•'
}

export function activityLabel(action: string): string {
  return has(ActivityActionLabels, action) ? ActivityActionLabels[action]! : action
}

/** An unknown kind of record shows no noun. */
export function activityEntity(entity: string | null | undefined): string {
  return entity && has(ActivityEntityLabels, entity) ? ActivityEntityLabels[entity]! : ''
}

export type Tone = 'ok' | 'muted' | 'warn' | 'bad'

const TONES: Readonly<Record<string, Tone>> = {
  Active: 'ok',
  Won: 'ok',
  Done: 'ok',
  Completed: 'ok',
  Succeeded: 'ok',
  OnModeration: 'warn',
  InProgress: 'warn',
  Scheduled: 'warn',
  Reserved: 'warn',
  Postponed: 'warn',
  Pending: 'warn',
  Lost: 'bad',
  Spam: 'bad',
  Canceled: 'bad',
  Cancelled: 'bad',
  Archived: 'bad',
  Suspended: 'bad',
}

/** One tone per status code whatever the kind of record; every other code is muted. */
export function statusTone(code: string | null | undefined): Tone {
  return code && Object.hasOwn(TONES, code) ? TONES[code]! : 'muted'
}
