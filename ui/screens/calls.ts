// The call log's record and how its direction and duration are written.

export interface CallRecord {
  id: number | string
  callDate: string | null
  direction: string | null
  callerNumber: string | null
  status: string | null
  duration?: number | null
  leadId?: number | null
  recordingUrl?: string | null
}

const DIRECTION_LABELS: Readonly<Record<string, string>> = {
  Inbound: 'Входящий',
  Outbound: 'Исходящий',
  In: 'Входящий',
  Out: 'Исходящий',
}

export function directionLabel(code: string | null | undefined): string {
  if (code == null) return ''
  return Object.hasOwn(DIRECTION_LABELS, code) ? DIRECTION_LABELS[code]! : code
}

/** Minutes and seconds without an hour part: 75 → "1:15", 3600 → "60:00". */
export function callDuration(seconds: number | null | undefined): string {
  if (seconds == null) return '—'
  const whole = Math.max(0, Math.floor(seconds))
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`
}
