// What the side column of an existing object shows, and the editor's two message lines that
// every card reports to.
import { ApiFacade } from '../../foundation/bridge'
import { LatestOnly } from '../../foundation/latest'

export interface ObjectPhoto {
  id: number | string
  url: string
  thumbUrl: string | null
  fileName: string
  isCover: boolean
}

export interface ObjectComment {
  id: number | string
  userName: string | null
  createdAt: string | null
  text: string | null
  attachmentUrl: string | null
  attachmentFileName: string | null
}

export interface PublicationEntry {
  platform: string
  label: string
  enabled: boolean
}

export class EditorMessages {
  error = $state('')
  success = $state('')
}

/** A list that a reload replaces; a failed load keeps what is shown, and only the latest answer counts. */
class ServerList<T> {
  items: T[] = $state([])
  #path: string
  #latest = new LatestOnly()

  constructor(path: string) {
    this.#path = path
  }

  async load(): Promise<void> {
    const ticket = this.#latest.next()
    try {
      const items = (await ApiFacade.get<T[] | null>(this.#path)) ?? []
      if (this.#latest.isLatest(ticket)) this.items = items
    } catch {
      // The list keeps what it showed; the cards' own actions report their failures.
    }
  }
}

export class ObjectPanels {
  readonly photos: ServerList<ObjectPhoto>
  readonly comments: ServerList<ObjectComment>
  readonly publication: ServerList<PublicationEntry>

  constructor(readonly objectPath: string) {
    this.photos = new ServerList(`${objectPath}/photos`)
    this.comments = new ServerList(`${objectPath}/comments`)
    this.publication = new ServerList(`${objectPath}/publication`)
  }
}
