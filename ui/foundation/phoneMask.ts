import type { Action } from 'svelte/action'
import { formatPhone } from './format'

const PHONE_PLACEHOLDER = '+7 (999) 123-45-67'
/** "+7 (" comes before the first national digit. */
const NATIONAL_START = 4

/** A stored number is rewritten only when it is plainly Russian: 10 digits, or 11 after 7 or 8. */
function isRussianNumber(text: string): boolean {
  const digits = text.replace(/\D/g, '')
  return digits.length === 10 || (digits.length === 11 && /^[78]/.test(digits))
}

/**
 * A number the user writes with another country code ("+49 …") is kept as typed. A "+" with no
 * digit after it yet is kept too: the next key decides, and only "+7" is a Russian number.
 */
function isForeign(text: string): boolean {
  return /^\s*\+\s*([0-689]|$)/.test(text)
}

/** Where the caret goes after reformatting: behind the same national digit as before. */
function caretAfter(typed: string, caret: number, formatted: string): number {
  const digits = typed.replace(/\D/g, '')
  let national = typed.slice(0, caret).replace(/\D/g, '').length
  // A leading 7 or 8 is the country code, which the format writes as "+7" itself.
  if (national > 0 && /^[78]/.test(digits)) national--
  let seen = 0
  for (let i = NATIONAL_START; i < formatted.length && seen < national; i++) {
    if (/\d/.test(formatted[i]!) && ++seen === national) return i + 1
  }
  return Math.min(NATIONAL_START, formatted.length)
}

/**
 * Keeps a text input in the phone form while the user types. The formatted text is announced
 * with a fresh `input` event so that `bind:value` receives it; the flag keeps that event from
 * being reformatted again.
 */
export const phoneMask: Action<HTMLInputElement> = (input) => {
  let reformatting = false

  function reformat() {
    if (reformatting || isForeign(input.value)) return
    const typed = input.value
    const formatted = formatPhone(typed)
    if (formatted === typed) return
    // Typing in the middle keeps the caret there; at the end the new value puts it at the end.
    const at = document.activeElement === input ? input.selectionStart : null
    const caret = at !== null && at < typed.length ? caretAfter(typed, at, formatted) : null
    reformatting = true
    input.value = formatted
    if (caret !== null) input.setSelectionRange(caret, caret)
    input.dispatchEvent(new Event('input', { bubbles: true }))
    reformatting = false
  }

  input.setAttribute('inputmode', 'tel')
  if (!input.placeholder) input.placeholder = PHONE_PLACEHOLDER
  input.addEventListener('input', reformat)
  // A stored number that is not plainly Russian ("+49 151 …", a short local number) stays as it
  // is: rewriting it would change the record on an unrelated edit. A `bind:value` fills the input
  // only after its actions have run, so the stored number is looked at again once mounting is done.
  const reformatStored = () => {
    if (input.value && isRussianNumber(input.value)) reformat()
  }
  reformatStored()
  queueMicrotask(reformatStored)

  return {
    destroy: () => input.removeEventListener('input', reformat),
  }
}
