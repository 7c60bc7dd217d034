// The session commands against a real server, the real Secret Service and a restarted program.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync } from 'node:fs'
import { clearStoredSession, launch, storedSession, waitFor } from '../lib/index.js'

let app
before(async () => {
  await clearStoredSession()
  app = await launch({ server: 'demo' })
})
after(async () => {
  await app?.close()
  await clearStoredSession()
})

test('login, restart and logout keep the stored session in step', async () => {
  const { email, password } = app.server.account
  assert.deepEqual(await app.session.invoke('auth_status'), { fulfilled: false })
  assert.equal(await storedSession(), null)

  assert.deepEqual(await app.session.invoke('login', { email, password }), { fulfilled: null })
  assert.deepEqual(await app.session.invoke('auth_status'), { fulfilled: true })
  const stored = JSON.parse(await storedSession())
  assert.deepEqual(Object.keys(stored), ['access', 'refresh'])

  const first = await app.programs()
  await app.restart()
  // The first program ended with its session.
  await waitFor(
    () => (first.some((pid) => existsSync(`/proc/${pid}`)) ? undefined : true),
    'the first program to end',
  )
  assert.deepEqual(await app.session.invoke('auth_status'), { fulfilled: true })
  const team = await app.session.invoke('api_request', {
    method: 'get',
    path: '/api/v1/team',
    body: null,
  })
  // The restored session is accepted by the server: the staff directory comes back.
  assert.equal(typeof team.fulfilled, 'object', JSON.stringify(team))
  assert.notEqual(team.fulfilled, null)

  assert.deepEqual(await app.session.invoke('logout'), { fulfilled: null })
  assert.deepEqual(await app.session.invoke('auth_status'), { fulfilled: false })
  assert.equal(await storedSession(), null)
})

test('failures reject with one plain string', async () => {
  const refused = await app.session.invoke('login', {
    email: app.server.account.email,
    password: 'неверный',
  })
  assert.deepEqual(refused, {
    rejected: 'Неверный email или пароль.',
    type: 'string',
    isError: false,
  })
  const cases = [
    [['api_request', { method: 'GET', path: '/api/v1/team', body: null }], 'не авторизован'],
    [
      ['login', { email: 'agent@tvrl.test' }],
      'неверные аргументы «login»: нет аргумента «password»',
    ],
    [['plugin:fs|read_file', { path: '/etc/passwd' }], 'команда «plugin:fs|read_file» недоступна'],
    [
      ['plugin:opener|open_url', { url: 'file:///etc/passwd' }],
      'открытие адреса запрещено: допускаются только ссылки http, https, mailto и tel',
    ],
  ]
  for (const [[command, args], text] of cases) {
    const outcome = await app.session.invoke(command, args)
    assert.deepEqual(outcome, { rejected: text, type: 'string', isError: false }, command)
  }
})
