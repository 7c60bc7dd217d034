// The client record of the client list and the client card.
import type { Lead } from './leads'

export interface Client {
  id: number
  name: string
  phone: string | null
  email: string | null
  notes?: string | null
  leadCount?: number
  createdAt?: string
  leads?: Pick<Lead, 'id' | 'status' | 'source' | 'createdAt'>[] | null
}
