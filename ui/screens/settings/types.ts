// What the settings screen reads and sends back.

export interface AgencySettings {
  name: string
  legalName: string | null
  taxRegime: number | null
  inn: string | null
  ogrn: string | null
  kpp: string | null
  contactEmail: string | null
  contactPhone: string | null
  subdomain: string
  customDomain: string | null
  accentColorOverride: string | null
  // The record goes back whole, fields this screen does not know included.
  [other: string]: unknown
}

export interface MapSettings {
  key: string | null
  yandexEnabled: boolean
  openFreeEnabled: boolean
}

export interface ApiKey {
  id: number
  keyPrefix: string
  description: string | null
  isActive: boolean
  createdAt: string
}

/** Value and text, in the order the select shows them; there is no regime 4. */
export const TAX_REGIMES: readonly (readonly [value: number, text: string])[] = [
  [1, 'ОСН'],
  [2, 'УСН (доходы)'],
  [3, 'УСН (доходы\u2212расходы)'],
  [5, 'ЕСХН'],
  [6, 'Патент'],
]

/** Where users get a DaData key; opened in the system browser. */
export const DADATA_SITE = 'https://dadata.ru'
