import { describe, expect, it } from 'vitest'
import { NumberReader, numberText, parseNumber, textOrNull } from './forms'

describe('form values', () => {
  it.each([
    ['', null],
    ['   ', null],
    ['0', 0],
    ['4500000', 4500000],
    ['4 500 000', 4500000],
    ['4\u00a0500\u00a0000', 4500000],
    ['54,5', 54.5],
    ['54.5', 54.5],
    ['-3', -3],
    ['5 млн', undefined],
    ['12,5,1', undefined],
    ['1e3', undefined],
    ['.', undefined],
    [7, 7],
    [Number.NaN, undefined],
  ])('parseNumber(%j) is %j (null: empty, undefined: no number)', (text, value) => {
    expect(parseNumber(text)).toBe(value)
  })

  it('reads a form: empty number → null, zero stays 0, the first bad field names itself', () => {
    const numbers = new NumberReader()
    const body = {
      price: numbers.read('', 'Цена'),
      floor: numbers.read('0', 'Этаж'),
      area: numbers.read('сорок', 'Площадь'),
      rooms: numbers.read('2 комнаты', 'Комнат'),
    }
    expect(body).toEqual({ price: null, floor: 0, area: null, rooms: null })
    expect(numbers.error).toBe('Неверное число в поле «Площадь»')
  })

  it.each([
    ['  Анна  ', 'Анна'],
    ['', null],
    [' \n ', null],
    [null, null],
  ])('textOrNull(%j) is %j', (text, value) => {
    expect(textOrNull(text)).toBe(value)
  })

  it.each([
    [null, ''],
    [0, '0'],
    [54.5, '54.5'],
  ])('numberText(%j) is %j', (value, text) => {
    expect(numberText(value)).toBe(text)
  })
})
