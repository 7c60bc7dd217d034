import { describe, expect, it } from 'vitest'
import { scrollFocus } from './scrollFocus'

function card(scrollWidth: number, clientWidth: number): HTMLElement {
  const node = document.createElement('div')
  node.append(document.createElement('table'))
  Object.defineProperty(node, 'scrollWidth', { configurable: true, get: () => scrollWidth })
  Object.defineProperty(node, 'clientWidth', { configurable: true, get: () => clientWidth })
  return node
}

describe('scrollFocus', () => {
  it.each([
    ['a table wider than its card', 1200, 900, '0'],
    ['a table that fits', 900, 900, null],
  ])('%s: tab stop %s', (_, scrollWidth, clientWidth, tabindex) => {
    const node = card(scrollWidth, clientWidth)
    const action = scrollFocus(node)
    expect(node.getAttribute('tabindex')).toBe(tabindex)
    action?.destroy?.()
  })

  it('looks again when the card gets new content', async () => {
    let wide = false
    const node = card(0, 900)
    Object.defineProperty(node, 'scrollWidth', { get: () => (wide ? 1500 : 900) })
    scrollFocus(node)
    expect(node.hasAttribute('tabindex')).toBe(false)
    wide = true
    node.append(document.createElement('table'))
    await Promise.resolve()
    expect(node.getAttribute('tabindex')).toBe('0')
  })
})
