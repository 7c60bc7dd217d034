// The object record as the editor reads it and the bodies it sends: what the form holds, and how
// hidden or never-loaded values are kept out of what is stored.
import { NumberReader, numberText } from '../../foundation/forms'

export interface ObjectRecord {
  id: number
  title: string | null
  propertyType: string | null
  dealType: string | null
  status: string | null
  price: number | null
  ownerPrice: number | null
  totalArea: number | null
  rooms: number | null
  floor: number | null
  floorsTotal: number | null
  description: string | null
  assignedManagerId: number | string | null
  address: string | null
  lat: number | null
  lon: number | null
}

/** The form's main fields; numbers are held as typed and read on saving. */
export interface ObjectForm {
  title: string
  propertyType: string
  dealType: string
  price: string
  ownerPrice: string
  totalArea: string
  rooms: string
  floor: string
  floorsTotal: string
  description: string
  assignedManagerId: number | string | null
}

export const NUMBER_FIELDS = [
  ['price', 'Цена, ₽'],
  ['ownerPrice', 'Цена собственника, ₽'],
  ['totalArea', 'Площадь, м²'],
  ['rooms', 'Комнат'],
  ['floor', 'Этаж'],
  ['floorsTotal', 'Этажность'],
] as const

export function emptyForm(): ObjectForm {
  return {
    title: '',
    propertyType: 'Apartment',
    dealType: 'Sale',
    price: '',
    ownerPrice: '',
    totalArea: '',
    rooms: '',
    floor: '',
    floorsTotal: '',
    description: '',
    assignedManagerId: null,
  }
}

export function formFromRecord(record: ObjectRecord): ObjectForm {
  return {
    title: record.title ?? '',
    propertyType: record.propertyType ?? '',
    dealType: record.dealType ?? '',
    price: numberText(record.price),
    ownerPrice: numberText(record.ownerPrice),
    totalArea: numberText(record.totalArea),
    rooms: numberText(record.rooms),
    floor: numberText(record.floor),
    floorsTotal: numberText(record.floorsTotal),
    description: record.description ?? '',
    assignedManagerId: record.assignedManagerId ?? null,
  }
}

// Address

export const ADDRESS_KEYS = [
  'value',
  'fiasId',
  'lat',
  'lon',
  'postalCode',
  'region',
  'area',
  'city',
  'settlement',
  'street',
  'house',
  'block',
  'flat',
  'kladrId',
  'fiasLevel',
  'qcGeo',
] as const

type AddressKey = (typeof ADDRESS_KEYS)[number]

/** One suggestion of the address service; every field may be missing. */
export type AddressSuggestion = Partial<Record<AddressKey, unknown>> & { value?: string }

/**
 * The address as the editor holds it. A field that is undefined was never set (the structured
 * parts of an existing object, which the server does not send back) and is left out on saving,
 * so the stored parts are not wiped.
 */
export type AddressState = { value: string } & Partial<
  Record<Exclude<AddressKey, 'value'>, unknown>
>

export function emptyAddress(): AddressState {
  const address: AddressState = { value: '' }
  for (const key of ADDRESS_KEYS) if (key !== 'value') address[key] = null
  return address
}

// The postal code and FIAS id stay unset like the other parts: set to null they would be sent
// back as null, and saving any field of the object would wipe the stored ones.
export function addressFromRecord(record: ObjectRecord): AddressState {
  return { value: record.address ?? '', lat: record.lat ?? null, lon: record.lon ?? null }
}

/** What typing in the address line leaves of the picked address: only the postal code. */
export function addressAfterTyping(address: AddressState, value: string): AddressState {
  const next: AddressState = { ...address, value }
  for (const key of ADDRESS_KEYS) {
    if (key !== 'value' && key !== 'postalCode') next[key] = null
  }
  return next
}

export function addressFromSuggestion(suggestion: AddressSuggestion): AddressState {
  const address: AddressState = { value: String(suggestion.value ?? '') }
  for (const key of ADDRESS_KEYS) {
    if (key !== 'value') address[key] = suggestion[key] ?? null
  }
  address.city = suggestion.city || suggestion.settlement || null
  return address
}

export function addressBody(address: AddressState): Record<string, unknown> | null {
  if (address.value === '') return null
  const body: Record<string, unknown> = {}
  for (const key of ADDRESS_KEYS) {
    const value = address[key]
    if (value === undefined) continue
    body[key] = value === '' ? null : value
  }
  return body
}

export function coordinates(address: AddressState): string | null {
  const { lat, lon } = address
  if (typeof lat !== 'number' || typeof lon !== 'number') return null
  return `📍 ${lat.toFixed(5)}, ${lon.toFixed(5)}`
}

// Additional characteristics

/** The collapsible section and its fields' labels; the rent and commercial fields stand in the main form. */
export const SECTION_HEADING = 'Дополнительные характеристики'

export const SECTION_LABELS = {
  livingArea: 'Жилая, м²',
  kitchenArea: 'Кухня, м²',
  landArea: 'Участок, сот.',
  ceilingHeight: 'Высота потолков, м',
  buildYear: 'Год постройки',
  renovation: 'Ремонт',
  buildingType: 'Материал дома',
  balcony: 'Балкон',
  bathroom: 'Санузел',
  parking: 'Парковка',
  lotType: 'Тип участка',
  propertyRights: 'Право собственности',
  metroName: 'Метро',
  metroTimeMin: 'До метро, мин',
} as const

/**
 * Whether a refusal names the section or a field inside it, quoted as the server and the number
 * check quote them («Год постройки»): the user must see the field while reading why.
 */
export function namesSection(text: string): boolean {
  const labels = [
    SECTION_HEADING,
    ...Object.values(SECTION_LABELS),
    ...SECTION_FLAGS.map(([, label]) => label),
  ]
  return labels.some((label) => text.includes(`«${label}»`))
}

export const ATTRIBUTE_NUMBERS = [
  ['livingArea', SECTION_LABELS.livingArea, '0.1'],
  ['kitchenArea', SECTION_LABELS.kitchenArea, '0.1'],
  ['landArea', SECTION_LABELS.landArea, '0.1'],
  ['ceilingHeight', SECTION_LABELS.ceilingHeight, '0.01'],
  ['buildYear', SECTION_LABELS.buildYear, '1'],
  ['metroTimeMin', SECTION_LABELS.metroTimeMin, '1'],
  ['depositAmount', 'Сумма залога, ₽', '1'],
] as const

export const ATTRIBUTE_TEXTS = [
  'renovation',
  'buildingType',
  'balcony',
  'bathroom',
  'parking',
  'lotType',
  'propertyRights',
  'metroName',
  'rentPeriod',
  'commercialType',
] as const

export const ATTRIBUTE_FLAGS = [
  ['isStudio', 'Студия'],
  ['isNewBuilding', 'Новостройка'],
  ['haggle', 'Торг'],
  ['mortgage', 'Ипотека'],
  ['hasLift', 'Лифт'],
  ['hasRubbishChute', 'Мусоропровод'],
  ['requiresDeposit', 'Требуется залог'],
] as const

/** The section's check boxes: the deposit box stands with the rent fields in the main form. */
export const SECTION_FLAGS = ATTRIBUTE_FLAGS.filter(([key]) => key !== 'requiresDeposit')

type NumberAttribute = (typeof ATTRIBUTE_NUMBERS)[number][0]
type TextAttribute = (typeof ATTRIBUTE_TEXTS)[number]
type FlagAttribute = (typeof ATTRIBUTE_FLAGS)[number][0]

/** Numbers as typed, selects and texts as "" while unset, flags as booleans. */
export type AttributeState = Record<NumberAttribute | TextAttribute, string> &
  Record<FlagAttribute, boolean>

export function emptyAttributes(): AttributeState {
  const state = {} as AttributeState
  for (const [key] of ATTRIBUTE_NUMBERS) state[key] = ''
  for (const key of ATTRIBUTE_TEXTS) state[key] = ''
  for (const [key] of ATTRIBUTE_FLAGS) state[key] = false
  return state
}

export function attributesFromAnswer(answer: Record<string, unknown> | null): AttributeState {
  const state = emptyAttributes()
  if (!answer) return state
  for (const [key] of ATTRIBUTE_NUMBERS) state[key] = numberText(answer[key] as number | null)
  for (const key of ATTRIBUTE_TEXTS) state[key] = answer[key] == null ? '' : String(answer[key])
  for (const [key] of ATTRIBUTE_FLAGS) state[key] = answer[key] === true
  return state
}

/** The `attributes` body; values of fields hidden for this type or deal are never sent. */
export function attributesBody(
  state: AttributeState,
  propertyType: string,
  dealType: string,
  numbers: NumberReader,
): Record<string, unknown> {
  const rent = dealType === 'Rent'
  const deposit = rent && state.requiresDeposit
  const body: Record<string, unknown> = {}
  for (const [key, label] of ATTRIBUTE_NUMBERS) {
    // A hidden sum is not sent, so a typo left in it must not stop the save either.
    body[key] = key === 'depositAmount' && !deposit ? null : numbers.read(state[key], label)
  }
  for (const key of ATTRIBUTE_TEXTS) body[key] = state[key] === '' ? null : state[key]
  for (const [key] of ATTRIBUTE_FLAGS) body[key] = state[key]
  if (!rent) body.rentPeriod = null
  body.requiresDeposit = deposit
  if (propertyType !== 'Commercial') body.commercialType = null
  return body
}

/** The main fields' part of a body; `numbers` collects the first field that holds no number. */
export function formBody(form: ObjectForm, numbers: NumberReader): Record<string, unknown> {
  const body: Record<string, unknown> = { title: form.title }
  for (const [key, label] of NUMBER_FIELDS) body[key] = numbers.read(form[key], label)
  body.description = form.description === '' ? null : form.description
  return body
}

/** Initials for a comment's avatar: the first letters of the first two words. */
export function initials(name: string | null | undefined): string {
  return (name || '—')
    .split(' ')
    .map((word) => word.charAt(0))
    .slice(0, 2)
    .join('')
    .toUpperCase()
}
