import type { Action } from 'svelte/action'

/** What Tab can reach inside a box, in document order. */
const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])'

export function focusablesIn(box: HTMLElement): HTMLElement[] {
  return [...box.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => element.tabIndex >= 0,
  )
}

/**
 * A table row that opens a record on click opens it with Enter too: the row joins the Tab order
 * (the theme draws its focus ring) and Enter on the row itself clicks it, so the row's own
 * `onclick` stays the one place that says what opening means. Enter on a control inside the row
 * is that control's own business.
 */
export const opensOnEnter: Action<HTMLElement> = (row) => {
  if (!row.hasAttribute('tabindex')) row.tabIndex = 0
  function press(event: KeyboardEvent) {
    if (
      event.key !== 'Enter' ||
      event.target !== row ||
      event.altKey ||
      event.ctrlKey ||
      event.metaKey
    )
      return
    event.preventDefault()
    row.click()
  }
  row.addEventListener('keydown', press)
  return { destroy: () => row.removeEventListener('keydown', press) }
}
