import { describe, expect, it } from 'vitest'
import { formatDate, formatDateTime, formatMoney, formatNumber, formatPhone } from './format'

const NBSP = '\u00a0'

describe('formatPhone', () => {
  it.each([
    ['', ''],
    [null, ''],
    ['нет цифр', ''],
    ['7', ''],
    ['8', ''],
    ['9', '+7 (9'],
    ['912', '+7 (912)'],
    ['9123', '+7 (912) 3'],
    ['912345', '+7 (912) 345'],
    ['9123456', '+7 (912) 345-6'],
    ['91234567', '+7 (912) 345-67'],
    ['912345678', '+7 (912) 345-67-8'],
    ['9123456789', '+7 (912) 345-67-89'],
    ['89123456789', '+7 (912) 345-67-89'],
    ['+7 912 345 67 89 00', '+7 (912) 345-67-89'],
    ['+7 (912)', '+7 (912)'],
    ['+7 (912', '+7 (912)'],
  ])('%j gives %j', (input, expected) => {
    expect(formatPhone(input)).toBe(expected)
  })
})

describe('number formats', () => {
  it.each([
    [1234567, `1${NBSP}234${NBSP}567`],
    [1234, `1${NBSP}234`],
    [1234.5, `1${NBSP}234,5`],
    [1.23456, '1,235'],
    [-1500, `-1${NBSP}500`],
    [0, '0'],
    [null, '—'],
    [undefined, '—'],
  ])('formatNumber(%j) gives %j', (value, expected) => {
    expect(formatNumber(value)).toBe(expected)
  })

  it.each([
    [1234567, `1${NBSP}234${NBSP}567 ₽`],
    [0, '0 ₽'],
    [null, '—'],
  ])('formatMoney(%j) gives %j', (value, expected) => {
    expect(formatMoney(value)).toBe(expected)
  })
})

describe('date formats', () => {
  it.each([
    ['2024-01-05T09:07:00', '05.01.2024', '05.01.2024, 09:07'],
    ['2024-12-31T23:59:30', '31.12.2024', '31.12.2024, 23:59'],
    ['', '—', '—'],
    [null, '—', '—'],
    ['не дата', '—', '—'],
  ])('%j gives %j and %j', (input, date, dateTime) => {
    expect(formatDate(input)).toBe(date)
    expect(formatDateTime(input)).toBe(dateTime)
  })

  it('runs in a time zone other than UTC, so the next cases can tell the readings apart', () => {
    expect(new Date(Date.UTC(2024, 0, 5)).getTimezoneOffset()).toBe(-180)
  })

  it.each([
    ['2024-01-05', '05.01.2024', '05.01.2024, 03:00'],
    ['2024-01-05T22:30:00Z', '06.01.2024', '06.01.2024, 01:30'],
    ['2024-01-05T22:30:00+03:00', '05.01.2024', '05.01.2024, 22:30'],
  ])(
    'reads %j (a date alone as midnight UTC) and shows it in local time',
    (input, date, dateTime) => {
      expect(formatDate(input)).toBe(date)
      expect(formatDateTime(input)).toBe(dateTime)
    },
  )
})
