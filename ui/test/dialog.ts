// What a refusal looks like while a dialog is open: the screen's own error line (under the dimmed
// layer) and the same text inside the dialog, above its buttons.
import { screen, within } from '@testing-library/svelte'
import { expect } from 'vitest'

export async function expectRefusalInDialog(text: string) {
  const dialog = screen.getByRole('dialog')
  const inside = await within(dialog).findByRole('alert')
  const screenLines = screen.getAllByRole('alert').filter((line) => !dialog.contains(line))
  expect([inside.textContent, screenLines.map((line) => line.textContent)]).toEqual([text, [text]])
  const buttons = dialog.querySelector('.modal-foot')!
  expect(inside.compareDocumentPosition(buttons) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy()
}
