let lists = 0

/**
 * The list of choices a text field offers under itself (address suggestions): the field keeps the
 * focus while ↑ and ↓ move a highlighted option, Enter picks it and Escape closes the list. The
 * field is a combobox and tells assistive technology which option is highlighted through
 * `aria-activedescendant` (`fieldAria`); each option carries `optionAria(index)`.
 */
export class OptionList<T> {
  items = $state<T[]>([])
  open = $state(false)
  /** The highlighted option, -1 for none. */
  active = $state(-1)
  readonly id = `options-${++lists}`

  /** A new answer: shown when it holds anything, nothing highlighted yet. */
  show(items: T[]) {
    this.items = items
    this.open = items.length > 0
    this.active = -1
  }

  close() {
    this.open = false
    this.active = -1
  }

  /** The field got the focus back: what it offered before is offered again. */
  reopen() {
    this.open = this.items.length > 0
  }

  optionId(index: number) {
    return `${this.id}-${index}`
  }

  get fieldAria() {
    return {
      role: 'combobox',
      'aria-autocomplete': 'list',
      'aria-expanded': this.open,
      'aria-controls': this.open ? this.id : undefined,
      'aria-activedescendant':
        this.open && this.active >= 0 ? this.optionId(this.active) : undefined,
    } as const
  }

  optionAria(index: number) {
    return {
      id: this.optionId(index),
      role: 'option',
      'aria-selected': index === this.active,
    } as const
  }

  /** The field's keydown: ↑/↓ move (↓ also opens a closed list), Enter picks, Escape closes. */
  key(event: KeyboardEvent, pick: (item: T) => void) {
    const count = this.items.length
    if (count === 0 || event.altKey || event.ctrlKey || event.metaKey) return
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      const down = event.key === 'ArrowDown'
      if (!this.open) {
        this.open = true
        this.active = down ? 0 : count - 1
      } else if (down) this.active = (this.active + 1) % count
      else this.active = this.active <= 0 ? count - 1 : this.active - 1
      document.getElementById(this.optionId(this.active))?.scrollIntoView?.({ block: 'nearest' })
    } else if (event.key === 'Enter' && this.open && this.active >= 0) {
      pick(this.items[this.active]!)
    } else if (event.key === 'Escape' && this.open) {
      // Taken here, so that a dialog around the field stays open.
      this.close()
    } else return
    event.preventDefault()
  }
}
