// A refusal quotes the fields it is about by their labels («Год постройки»), as the server and the
// form's own checks write them. The fields so named are marked and the first takes the focus, so
// the user reads why and lands where to mend it.

/** The labels a text quotes, in its order. */
export function quotedLabels(text: string): string[] {
  return [...text.matchAll(/«([^»]+)»/g)].map((match) => match[1]!.trim())
}

/** A label's own words: without a required mark or the text of a control inside it. */
function labelText(label: HTMLLabelElement): string {
  let text = ''
  for (const node of label.childNodes)
    if (node.nodeType === Node.TEXT_NODE) text += node.textContent
  return text.replace(/\s*\*\s*$/, '').trim()
}

type Control = HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement

/** The enabled controls of `area` whose labels `text` quotes, in the order the text names them. */
export function namedFields(area: ParentNode, text: string): Control[] {
  const wanted = quotedLabels(text)
  if (wanted.length === 0) return []
  const byLabel = new Map<string, Control>()
  for (const label of area.querySelectorAll('label')) {
    const control = label.control
    if (
      (control instanceof HTMLInputElement ||
        control instanceof HTMLSelectElement ||
        control instanceof HTMLTextAreaElement) &&
      !control.disabled &&
      !byLabel.has(labelText(label))
    )
      byLabel.set(labelText(label), control)
  }
  return wanted.flatMap((name) => byLabel.get(name) ?? [])
}

/**
 * Marks the fields a refusal names in the form around `line` (its dialog, or else the screen) and
 * focuses the first, brought to the middle of the view, clear of the sticky bars. A field loses
 * its mark when edited; the returned function takes all the marks away (the refusal is gone).
 */
export function markNamedFields(line: HTMLElement, text: string): () => void {
  const dialog = line.closest('.modal')
  // Under an open dialog the screen is not where the user is looking; the dialog repeats the text.
  if (!dialog && document.querySelector('.modal')) return () => {}
  const area = dialog ?? line.closest('main') ?? document
  const fields = namedFields(area, text)
  const unmark = (field: Control) => {
    field.removeAttribute('aria-invalid')
    field.removeEventListener('input', edited)
  }
  function edited(this: Control) {
    unmark(this)
  }
  for (const field of fields) {
    field.setAttribute('aria-invalid', 'true')
    field.addEventListener('input', edited)
  }
  const first = fields[0]
  if (first) {
    first.focus({ preventScroll: true })
    first.scrollIntoView?.({ block: 'center' })
  }
  return () => fields.forEach(unmark)
}
