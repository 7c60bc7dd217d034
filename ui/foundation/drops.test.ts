import { fireEvent, render } from '@testing-library/svelte'
import { describe, expect, it } from 'vitest'
import { dropFiles } from '../test/host'
import DropTargetFixture from '../test/DropTargetFixture.svelte'

const files = { dataTransfer: { types: ['Files'], dropEffect: 'none' } }

describe('dropTarget', () => {
  // A file manager's drag shows the page its uri-list, not "Files".
  it.each([[['Files']], [['text/uri-list', 'text/html']]])(
    'shows while %j are dragged over it, children included, and not for dragged text',
    async (types) => {
      const dragged = { dataTransfer: { types, dropEffect: 'none' } }
      render(DropTargetFixture, { receive: () => {} })
      const target = document.querySelector('[data-drop-target]') as HTMLElement
      const child = target.querySelector('button') as HTMLElement
      await fireEvent.dragEnter(target, { dataTransfer: { types: ['text/plain'] } })
      expect(target).not.toHaveClass('drop-over')
      await fireEvent.dragEnter(target, dragged)
      await fireEvent.dragEnter(child, dragged)
      await fireEvent.dragLeave(target, dragged)
      expect(target).toHaveClass('drop-over')
      await fireEvent.dragLeave(child, dragged)
      expect(target).not.toHaveClass('drop-over')
    },
  )

  it.each([
    [['Files'], false],
    [['text/plain'], true],
  ])(
    'a drop of %j inside clears the mark; goes on as the page’s own: %s',
    async (types, goesOn) => {
      render(DropTargetFixture, { receive: () => {} })
      const target = document.querySelector('[data-drop-target]') as HTMLElement
      await fireEvent.dragEnter(target, files)
      expect(
        await fireEvent.drop(target.querySelector('button')!, { dataTransfer: { types } }),
      ).toBe(goesOn)
      expect(target).not.toHaveClass('drop-over')
    },
  )

  it('the host’s drop clears the mark and hands the paths to the target under the point', async () => {
    const received: string[][] = []
    render(DropTargetFixture, { receive: (paths: string[]) => received.push(paths) })
    const target = document.querySelector('[data-drop-target]') as HTMLElement
    await fireEvent.dragEnter(target, files)
    dropFiles(target.querySelector('button'), ['/tmp/a.jpg'])
    expect(target).not.toHaveClass('drop-over')
    expect(received).toEqual([['/tmp/a.jpg']])
  })
})
