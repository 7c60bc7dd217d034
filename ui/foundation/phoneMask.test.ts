import { render, screen } from '@testing-library/svelte'
import { afterEach, describe, expect, it } from 'vitest'
import BoundPhone from '../test/BoundPhone.svelte'
import { phoneMask } from './phoneMask'
import { settle } from '../test/host'

let detach: (() => void) | undefined

function maskedInput(value = '', placeholder = '') {
  const input = document.createElement('input')
  input.value = value
  if (placeholder) input.placeholder = placeholder
  document.body.append(input)
  // What a `bind:value` would see: every input event's value.
  const seen: string[] = []
  input.addEventListener('input', () => seen.push(input.value))
  detach = phoneMask(input)?.destroy
  return { input, seen }
}

function type(input: HTMLInputElement, value: string) {
  input.value = value
  input.dispatchEvent(new Event('input', { bubbles: true }))
}

afterEach(() => {
  detach?.()
  document.body.innerHTML = ''
})

describe('phoneMask', () => {
  it('sets the phone keyboard and a placeholder, keeping one that exists', () => {
    expect(maskedInput().input).toMatchObject({
      inputMode: 'tel',
      placeholder: '+7 (999) 123-45-67',
    })
    expect(maskedInput('', 'Телефон клиента').input.placeholder).toBe('Телефон клиента')
  })

  it.each([
    ['89123456789', '+7 (912) 345-67-89', 1],
    ['79123456789', '+7 (912) 345-67-89', 1],
    ['912 345 67 89', '+7 (912) 345-67-89', 1],
    ['+49 151 23456789', '+49 151 23456789', 0],
    ['+380 44 123 4567', '+380 44 123 4567', 0],
    ['12-34-56', '12-34-56', 0],
    ['69123456789', '69123456789', 0],
  ])('a stored %j is shown as %j (%i rewrite)', (stored, shown, events) => {
    const { input, seen } = maskedInput(stored)
    expect(input.value).toBe(shown)
    expect(seen).toHaveLength(events)
  })

  it.each([
    ['89123456789', '+7 (912) 345-67-89'],
    ['+49 151 23456789', '+49 151 23456789'],
  ])('a stored %j bound to a form reaches the form as %j', async (stored, shown) => {
    render(BoundPhone, { stored })
    await settle()
    expect([
      screen.getByLabelText<HTMLInputElement>('Телефон').value,
      screen.getByRole('status').textContent,
    ]).toEqual([shown, shown])
  })

  it.each([
    ['+375 29 123 45 67', '+375 29 123 45 67'],
    ['+44 20 7946 0958', '+44 20 7946 0958'],
    ['+86 10 1234 5678', '+86 10 1234 5678'],
    ['+81 3 1234 5678', '+81 3 1234 5678'],
    ['+90 212 123 45 67', '+90 212 123 45 67'],
    ['+7 912 345 67 89', '+7 (912) 345-67-89'],
    ['8 912 345 67 89', '+7 (912) 345-67-89'],
    ['9123456789', '+7 (912) 345-67-89'],
  ])('%j typed key by key ends as %j', (keys, shown) => {
    const { input, seen } = maskedInput()
    input.focus()
    // One input event per key, each added at the end of what the field holds after the last one.
    for (const key of keys) type(input, input.value + key)
    expect([input.value, seen.at(-1)]).toEqual([shown, shown])
  })

  it.each([
    // typed text, caret after typing, caret expected after the reformat
    ['+7 (9152) 345-67-89', 8, '+7 (915) 234-56-78', 10],
    ['+7 (912) 3456-67-89', 13, '+7 (912) 345-66-78', 14],
    ['+7 (91) 345-67-89', 6, '+7 (913) 456-78-9', 6],
  ])('typing inside %j keeps the caret behind the same digit', (typed, caret, shown, expected) => {
    const { input } = maskedInput()
    input.focus()
    input.value = typed
    input.setSelectionRange(caret, caret)
    input.dispatchEvent(new Event('input', { bubbles: true }))
    expect([input.value, input.selectionStart]).toEqual([shown, expected])
  })

  it.each([
    ['9123', '+7 (912) 3', 2],
    ['+7 (912', '+7 (912)', 2],
    ['+7 (912)', '+7 (912)', 1],
  ])('typing %j leaves %j after %i input event(s)', (typed, shown, events) => {
    const { input, seen } = maskedInput()
    type(input, typed)
    expect(input.value).toBe(shown)
    // One extra event announces the formatted text; it is not reformatted again.
    expect(seen).toHaveLength(events)
    expect(seen.at(-1)).toBe(shown)
  })

  it('stops reformatting when detached', () => {
    const { input } = maskedInput()
    detach?.()
    detach = undefined
    type(input, '9123')
    expect(input.value).toBe('9123')
  })
})
