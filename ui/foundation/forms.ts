// Turning what a form holds into a request body: an empty optional text or number is sent as
// null, never as "" or 0, and a number field whose text is no number stops the save instead of
// silently wiping the stored value.

/** The trimmed text, or null when nothing is left. */
export function textOrNull(text: string | null | undefined): string | null {
  const trimmed = (text ?? '').trim()
  return trimmed === '' ? null : trimmed
}

/**
 * The number typed into a field: null when it is empty, undefined when it is no number. Digit
 * groups may be separated by spaces (as the ru-RU format shows them) and a decimal comma is read
 * like a point.
 */
export function parseNumber(text: string | number | null | undefined): number | null | undefined {
  if (typeof text === 'number') return Number.isFinite(text) ? text : undefined
  const compact = (text ?? '').replace(/[\s\u00a0\u202f]/g, '').replace(',', '.')
  if (compact === '') return null
  if (!/^[-+]?(\d+\.?\d*|\.\d+)$/.test(compact)) return undefined
  return Number(compact)
}

export function numberFieldError(label: string): string {
  return `Неверное число в поле «${label}»`
}

/**
 * Reads the number fields of one form. Each `read` gives the value to send; the first field whose
 * text is no number is remembered in `error`, and the screen then shows it and sends nothing.
 */
export class NumberReader {
  error = ''

  read(text: string | number | null | undefined, label: string): number | null {
    const value = parseNumber(text)
    if (value !== undefined) return value
    if (!this.error) this.error = numberFieldError(label)
    return null
  }
}

/** The text a number field starts with for a stored value. */
export function numberText(value: number | null | undefined): string {
  return value == null ? '' : String(value)
}
