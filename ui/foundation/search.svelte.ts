// One search for everything: objects, clients, team members and records by number, from the
// sidebar's field or Ctrl+K. Each kind is asked on its own, so one failing kind still leaves the
// others' answers on the list.
import { ApiFacade, errorText } from './bridge'
import { formatPhone } from './format'
import { LatestOnly } from './latest'
import { OptionList } from './options.svelte'
import { pagedResult } from './paging.svelte'
import { buildQuery } from './query'
import { recordId } from './routes'
import { roleLabel } from './vocab'

/** The same pause as the address suggestions: a request only once the user stops typing. */
export const SEARCH_DELAY_MS = 280
/** At most this many of each kind: the list is a way in, not a screen of its own. */
export const SEARCH_LIMIT = 5
/** One letter matches nearly everything; a number needs no minimum. */
const MIN_TEXT = 2

export interface SearchHit {
  /** Unique in one answer: the kind and the record. */
  key: string
  label: string
  detail: string
  route: string
}

export interface SearchGroup {
  title: string
  hits: SearchHit[]
  /** Set when this kind could not be searched; the other groups still show. */
  error: string
}

interface ObjectRow {
  id: number
  title: string | null
  address: string | null
}

interface ClientRow {
  id: number
  name: string | null
  phone: string | null
}

interface StaffRow {
  id: number
  name: string | null
  email: string | null
  roleCode: string | null
}

/** "123" or "#123" names a record; anything else is text. */
export function recordNumber(text: string): number | null {
  const match = /^#?\s*([0-9]+)$/.exec(text)
  return match ? recordId(match[1]!) : null
}

/** Folded for comparison the way people type names: case and "ё" do not matter. */
function fold(text: string): string {
  return text.toLocaleLowerCase('ru-RU').replaceAll('ё', 'е')
}

function joined(...parts: (string | null | undefined)[]): string {
  return parts.filter((part) => part).join(' · ')
}

function pageQuery(q: string): string {
  return buildQuery({ q, page: 1, pageSize: SEARCH_LIMIT })
}

async function objects(q: string): Promise<SearchHit[]> {
  const answer = pagedResult<ObjectRow>(await ApiFacade.get(`/api/v1/objects${pageQuery(q)}`))
  return answer.items.slice(0, SEARCH_LIMIT).map((row) => ({
    key: `object-${row.id}`,
    label: row.title || `Объект #${row.id}`,
    detail: row.address ?? '',
    route: `objects/${row.id}`,
  }))
}

async function clients(q: string): Promise<SearchHit[]> {
  const answer = pagedResult<ClientRow>(await ApiFacade.get(`/api/v1/clients${pageQuery(q)}`))
  return answer.items.slice(0, SEARCH_LIMIT).map((row) => ({
    key: `client-${row.id}`,
    label: row.name || `Клиент #${row.id}`,
    detail: row.phone ? formatPhone(row.phone) : '',
    route: `clients/${row.id}`,
  }))
}

// The directory has no search of its own; it is small enough to filter here.
async function team(q: string): Promise<SearchHit[]> {
  const answer = await ApiFacade.get<StaffRow[] | null>('/api/v1/team')
  const wanted = fold(q)
  return (Array.isArray(answer) ? answer : [])
    .filter((member) => member.name && fold(member.name).includes(wanted))
    .slice(0, SEARCH_LIMIT)
    .map((member) => ({
      key: `member-${member.id}`,
      label: member.name ?? '',
      detail: joined(member.roleCode ? roleLabel(member.roleCode) : '', member.email),
      route: `team/${member.id}`,
    }))
}

function numbered(id: number): SearchGroup {
  return {
    title: 'По номеру',
    hits: [
      { key: `object-number-${id}`, label: `Объект #${id}`, detail: '', route: `objects/${id}` },
      { key: `lead-number-${id}`, label: `Заявка #${id}`, detail: '', route: `leads/${id}` },
    ],
    error: '',
  }
}

/** `people`: the kinds that have phones, searched first for a phone number. */
const KINDS: readonly {
  title: string
  find: (q: string) => Promise<SearchHit[]>
  people?: boolean
}[] = [
  { title: 'Объекты', find: objects },
  { title: 'Клиенты', find: clients, people: true },
  { title: 'Команда', find: team },
]

async function group(title: string, find: Promise<SearchHit[]>): Promise<SearchGroup> {
  try {
    return { title, hits: await find, error: '' }
  } catch (e) {
    return { title, hits: [], error: `Не удалось выполнить поиск: ${errorText(e)}` }
  }
}

/** The most digits a record number typed into the search has; a longer number is a phone. */
const RECORD_DIGITS = 6
/** From this many digits on, a number is read as (a piece of) a phone before a record number. */
const PHONE_DIGITS = 5

/**
 * A query made of what people type into a phone number that reads as one: many digits, or begun
 * with 8 or 7 (dialled at home or without the plus) or +7.
 */
export function looksLikePhone(query: string): boolean {
  if (!/^\+?[0-9][0-9 ()-]*$/.test(query)) return false
  const digits = query.replace(/[^0-9]/g, '')
  return digits.length >= PHONE_DIGITS || /^(\+7|7|8)/.test(query)
}

/**
 * What a query asks for. "#123" asks only for the records with that number. A phone-like query
 * looks for the people first; its number is offered as a record only when it is short enough to
 * be one, below them. Any other short number names its records first.
 */
export async function searchEverything(query: string): Promise<SearchGroup[]> {
  const id = recordNumber(query)
  if (id != null && query.startsWith('#')) return [numbered(id)]
  const phone = looksLikePhone(query)
  const kinds = phone
    ? [...KINDS.filter((kind) => kind.people), ...KINDS.filter((kind) => !kind.people)]
    : KINDS
  const groups = kinds.map((kind) => group(kind.title, kind.find(query)))
  if (id != null && query.length <= RECORD_DIGITS) {
    const people = phone ? KINDS.filter((kind) => kind.people).length : 0
    groups.splice(people, 0, Promise.resolve(numbered(id)))
  }
  return Promise.all(groups)
}

/** The state behind the search field: the query, the groups it found, the highlighted hit. */
export class GlobalSearch {
  text = $state('')
  groups = $state<SearchGroup[]>([])
  /** The panel under the field: shown from the first search until closed. */
  open = $state(false)
  searching = $state(false)
  readonly options = new OptionList<SearchHit>()
  #answers = new LatestOnly()
  #timer: ReturnType<typeof setTimeout> | undefined
  /** The query the shown groups answer. */
  #found = ''
  /** Enter pressed before the answer came: the first hit opens as soon as it does. */
  #openFirst = false

  constructor(private readonly openHit: (hit: SearchHit) => void) {}

  type(text: string) {
    this.text = text
    this.#openFirst = false
    clearTimeout(this.#timer)
    const query = text.trim()
    if (query.length < MIN_TEXT && recordNumber(query) == null) {
      this.#answers.forget()
      this.#show([])
      this.open = false
      this.searching = false
      return
    }
    this.searching = true
    this.#timer = setTimeout(() => this.#run(query), SEARCH_DELAY_MS)
  }

  async #run(query: string) {
    const ticket = this.#answers.next()
    const groups = await searchEverything(query)
    if (!this.#answers.isLatest(ticket)) return
    this.searching = false
    this.#show(groups, query)
    this.open = true
    if (this.#openFirst) {
      this.#openFirst = false
      const first = this.options.items[0]
      if (first) this.pick(first)
    }
  }

  #show(groups: SearchGroup[], query = '') {
    this.#found = query
    this.groups = groups
    this.options.show(groups.flatMap((found) => found.hits))
  }

  /** Where a group's hits start in the one list ↑ and ↓ walk through. */
  offsetOf(group: SearchGroup): number {
    let offset = 0
    for (const other of this.groups) {
      if (other === group) break
      offset += other.hits.length
    }
    return offset
  }

  key(event: KeyboardEvent) {
    if (event.key === 'Escape') {
      if (!this.open && !this.searching) return
      event.preventDefault()
      this.close()
      return
    }
    if (
      event.key === 'Enter' &&
      !event.altKey &&
      !event.ctrlKey &&
      !event.metaKey &&
      this.options.active < 0
    ) {
      event.preventDefault()
      if (this.searching) this.#openFirst = true
      else if (this.options.items[0]) this.pick(this.options.items[0])
      return
    }
    this.options.key(event, (hit) => this.pick(hit))
  }

  pick(hit: SearchHit) {
    this.close()
    this.text = ''
    this.#show([])
    this.openHit(hit)
  }

  /** Hides the panel; answers still on their way are dropped. */
  close() {
    clearTimeout(this.#timer)
    this.#answers.forget()
    this.#openFirst = false
    this.searching = false
    this.open = false
    this.options.close()
  }

  /**
   * The field has the focus again: what it found for the text it holds is shown again, and a
   * search the focus left before it ran (another window, a click elsewhere) runs now.
   */
  reopen() {
    if (this.#found === this.text.trim()) {
      this.open = this.groups.length > 0
      this.options.reopen()
    } else if (this.text) this.type(this.text)
  }

  destroy() {
    this.close()
  }
}
