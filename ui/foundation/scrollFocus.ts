import type { Action } from 'svelte/action'

/**
 * A card whose table scrolls sideways (only a server word wider than the card makes it) takes the
 * keyboard focus while it scrolls, so it can be scrolled without a mouse; otherwise it is no tab stop.
 */
export const scrollFocus: Action<HTMLElement> = (node) => {
  const update = () => {
    if (node.scrollWidth > node.clientWidth) node.tabIndex = 0
    else node.removeAttribute('tabindex')
  }
  const resized = new ResizeObserver(update)
  const watch = () => {
    resized.disconnect()
    resized.observe(node)
    for (const child of node.children) resized.observe(child)
    update()
  }
  const changed = new MutationObserver(watch)
  changed.observe(node, { childList: true })
  watch()
  return {
    destroy() {
      changed.disconnect()
      resized.disconnect()
    },
  }
}
