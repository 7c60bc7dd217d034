// The lead record as the lead list, the lead card, the client card and the call log read it.

export interface LeadActivity {
  at: string
  type: string
  text: string | null
}

export interface Lead {
  id: number
  contactName: string
  phone: string | null
  email: string | null
  message: string | null
  source: string
  status: string
  assignedManagerId: number | null
  objectId: number | null
  createdAt: string
  activities?: LeadActivity[] | null
}
