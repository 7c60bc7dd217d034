import { afterEach, describe, expect, it } from 'vitest'
import { phoneMask } from './phoneMask'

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
    expect(maskedInput().input).toMatchObject({ inputMode: 'tel', placeholder: '+7 (999) 123-45-67' })
    expect(maskedInput('', 'Телефон клиента').input.placeholder).toBe('Телефон клиента')
  })

  it('reformats a value that is already there', () => {
    expect(maskedInput('89123456789').input.value).toBe('+7 (912) 345-67-89')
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
