// A scripted CRM server on loopback for tests that need no sample data: login, renewal, one
// authenticated resource, and a page of a foreign origin. Every request is recorded.
import { createServer } from 'node:http'
import { randomBytes } from 'node:crypto'

export const ACCOUNT = { email: 'agent@tvrl.test', password: 'пароль-123' }

export async function startScriptedServer() {
  const requests = []
  const access = new Set()
  const refresh = new Set()
  const issue = () => {
    const pair = {
      accessToken: randomBytes(12).toString('hex'),
      refreshToken: randomBytes(12).toString('hex'),
      expiresIn: 900,
    }
    access.add(pair.accessToken)
    refresh.add(pair.refreshToken)
    return pair
  }

  const server = createServer(async (req, res) => {
    let text = ''
    for await (const chunk of req) text += chunk
    let body
    try {
      body = text ? JSON.parse(text) : null
    } catch {
      body = text
    }
    requests.push({ method: req.method, url: req.url, headers: req.headers, body })
    const send = (status, value, type = 'application/json') => {
      res.writeHead(status, { 'content-type': type })
      res.end(type === 'application/json' ? JSON.stringify(value) : value)
    }
    const bearer = (req.headers.authorization ?? '').replace(/^Bearer /, '')

    if (req.method === 'POST' && req.url === '/api/v1/auth/login') {
      if (body?.email === ACCOUNT.email && body?.password === ACCOUNT.password)
        return send(200, issue())
      return send(401, { detail: 'Неверный email или пароль' })
    }
    if (req.method === 'POST' && req.url === '/api/v1/auth/refresh') {
      if (refresh.delete(body?.refreshToken)) return send(200, issue())
      return send(401, { detail: 'Сессия истекла' })
    }
    if (req.url === '/foreign.html') {
      return send(200, '<!doctype html><title>Чужой сайт</title><p>foreign</p>', 'text/html')
    }
    if (!access.has(bearer)) return send(401, { detail: 'Требуется вход' })
    if (req.method === 'GET' && req.url === '/api/v1/team') {
      return send(200, [{ id: 1, name: 'Анна Смирнова' }])
    }
    return send(404, { detail: 'Не найдено' })
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const { port } = server.address()
  return {
    url: `http://127.0.0.1:${port}`,
    account: ACCOUNT,
    requests,
    async stop() {
      server.closeAllConnections()
      await new Promise((resolve) => server.close(resolve))
    },
  }
}
