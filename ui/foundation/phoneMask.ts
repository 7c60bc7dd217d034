import type { Action } from 'svelte/action'
import { formatPhone } from './format'

const PHONE_PLACEHOLDER = '+7 (999) 123-45-67'

/**
 * Keeps a text input in the phone form while the user types. The formatted text is announced
 * with a fresh `input` event so that `bind:value` receives it; the flag keeps that event from
 * being reformatted again.
 */
export const phoneMask: Action<HTMLInputElement> = (input) => {
  let reformatting = false

  function reformat() {
    if (reformatting) return
    const formatted = formatPhone(input.value)
    if (formatted === input.value) return
    reformatting = true
    input.value = formatted
    input.dispatchEvent(new Event('input', { bubbles: true }))
    reformatting = false
  }

  input.setAttribute('inputmode', 'tel')
  if (!input.placeholder) input.placeholder = PHONE_PLACEHOLDER
  input.addEventListener('input', reformat)
  if (input.value) reformat()

  return {
    destroy: () => input.removeEventListener('input', reformat),
  }
}
