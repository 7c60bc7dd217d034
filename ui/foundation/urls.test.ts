import { describe, expect, it } from 'vitest'
import { safeUrl } from './urls'

describe('safeUrl', () => {
  it.each([
    ['https://cdn.example.ru/p/1.jpg', 'https://cdn.example.ru/p/1.jpg'],
    ['http://127.0.0.1:8787/files/a.pdf', 'http://127.0.0.1:8787/files/a.pdf'],
    ['HTTPS://EXAMPLE.RU/x', 'HTTPS://EXAMPLE.RU/x'],
    ['javascript:alert(1)', null],
    [' javascript:alert(1)', null],
    ['JaVaScRiPt:alert(1)', null],
    ['data:text/html,<script>alert(1)</script>', null],
    ['file:///etc/passwd', null],
    ['blob:https://example.ru/1', null],
    ['/files/a.pdf', null],
    ['', null],
    [null, null],
  ])('safeUrl(%j) is %j', (url, safe) => {
    expect(safeUrl(url)).toBe(safe)
  })
})
