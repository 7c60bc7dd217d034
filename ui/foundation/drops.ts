// Files dropped from the file manager. The host takes every drop on the window itself, grants the
// dropped files as if the open dialog had returned them, and announces them with the point where
// they landed; the drop target under that point receives the paths. A drop anywhere else does
// nothing. While files are dragged over a target, the target carries `drop-over`.

/** The event the host dispatches on `window`: `{ paths, x, y }` in the page's client pixels. */
export const DROP_EVENT = 'tvrl-drop'

export type ReceiveFiles = (paths: string[]) => void

interface Target {
  receive: ReceiveFiles
  reset(): void
}

const targets = new Map<Element, Target>()

interface Drop {
  paths: string[]
  x: number
  y: number
}

function isDrop(value: unknown): value is Drop {
  const drop = value as Drop | null
  return (
    typeof drop === 'object' &&
    drop !== null &&
    Array.isArray(drop.paths) &&
    drop.paths.length > 0 &&
    drop.paths.every((path) => typeof path === 'string') &&
    Number.isFinite(drop.x) &&
    Number.isFinite(drop.y)
  )
}

function onDrop(event: Event) {
  const drop = (event as CustomEvent<unknown>).detail
  if (!isDrop(drop)) return
  for (const target of targets.values()) target.reset()
  const hit = document.elementFromPoint(drop.x, drop.y)?.closest('[data-drop-target]')
  const target = hit ? targets.get(hit) : undefined
  target?.receive(drop.paths)
}

// Files from a file manager arrive in WebKitGTK as their text/uri-list (the page sees no "Files"
// until the drop, which the host takes): either counts. A dragged web link lights the target too,
// but its drop carries no local file, so nothing happens.
const FILE_TYPES = ['Files', 'text/uri-list']
const carriesFiles = (event: DragEvent) =>
  [...(event.dataTransfer?.types ?? [])].some((type) => FILE_TYPES.includes(type))

/**
 * `<div use:dropTarget={(paths) => …}>`: the element receives the files dropped on it and shows
 * while files are dragged over it.
 */
export function dropTarget(node: HTMLElement, receive: ReceiveFiles) {
  let current = receive
  // dragenter and dragleave also arrive from the element's children: count them.
  let depth = 0
  const show = (on: boolean) => node.classList.toggle('drop-over', on)
  const target: Target = {
    receive: (paths) => current(paths),
    reset() {
      depth = 0
      show(false)
    },
  }
  const enter = (event: DragEvent) => {
    if (!carriesFiles(event)) return
    event.preventDefault()
    depth += 1
    show(true)
  }
  const over = (event: DragEvent) => {
    if (!carriesFiles(event)) return
    event.preventDefault()
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy'
  }
  const leave = () => {
    depth = Math.max(0, depth - 1)
    if (depth === 0) show(false)
  }
  const drop = (event: DragEvent) => {
    // Dropped files are the host's (they never reach here); dropped text is the text field's
    // under the pointer, so its drop goes on.
    if (carriesFiles(event)) event.preventDefault()
    target.reset()
  }
  const listeners = { dragenter: enter, dragover: over, dragleave: leave, drop } as const
  for (const [name, listener] of Object.entries(listeners))
    node.addEventListener(name, listener as EventListener)
  node.dataset.dropTarget = ''
  if (targets.size === 0) window.addEventListener(DROP_EVENT, onDrop)
  targets.set(node, target)
  return {
    update(next: ReceiveFiles) {
      current = next
    },
    destroy() {
      for (const [name, listener] of Object.entries(listeners))
        node.removeEventListener(name, listener as EventListener)
      targets.delete(node)
      if (targets.size === 0) window.removeEventListener(DROP_EVENT, onDrop)
    },
  }
}
