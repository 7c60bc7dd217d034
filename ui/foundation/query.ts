export type QueryValue = string | number | boolean | null | undefined

/** Builds "?key=value&…" from the filters that are set; empty ones are left out. */
export function buildQuery(params: Record<string, QueryValue>): string {
  const query = new URLSearchParams()
  for (const [key, value] of Object.entries(params)) {
    if (value == null || value === '') continue
    query.append(key, String(value))
  }
  const text = query.toString()
  return text ? '?' + text : ''
}
