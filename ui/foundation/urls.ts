// A URL from the server becomes a link or an image source only when it is http(s): anything
// else (javascript:, data:, file:, a relative path) is shown as plain text or not loaded.
export function safeUrl(url: string | null | undefined): string | null {
  if (!url) return null
  try {
    const { protocol } = new URL(url)
    return protocol === 'http:' || protocol === 'https:' ? url : null
  } catch {
    return null
  }
}
