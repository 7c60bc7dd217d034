// New leads while the program is open, against the demo server: a lead that another member
// enters raises exactly one desktop notification (recorded through the program's test setting),
// the sidebar counts it, and the notification's click opens the lead's card. What was announced
// stays announced across a restart.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { DEMO_ACCOUNTS, useDemoProgram, waitFor } from '../lib/index.js'

const kit = useDemoProgram()
const { page, until, signIn, shot, serverSays } = kit

const badge = () =>
  page(`return document.querySelector(".navlink[data-count]")?.dataset.count ?? null`)
const waiting = async () => (await serverSays('/api/v1/leads?status=New&page=1&pageSize=20')).total

test('a lead entered by another member is announced once and its click opens the card', async () => {
  await signIn(DEMO_ACCOUNTS.owner)
  // The first look only counts: the sample's new leads are not news to someone signing in.
  const before = await waiting()
  await until(
    `document.querySelector(".navlink[data-count]")?.dataset.count === ${JSON.stringify(String(before))}`,
    'the count of new leads',
  )
  assert.deepEqual(await kit.app.notifications(), [])

  const created = await kit.app.server.send('POST', '/api/v1/leads', DEMO_ACCOUNTS.manager, {
    contactName: 'Вера Уведомлённая',
    phone: '+7 (916) 555-22-33',
    email: null,
    message: null,
    source: 'Avito',
    objectId: null,
    consentGiven: true,
    assignedManagerId: null,
  })
  assert.equal(created.status, 201, JSON.stringify(created.body))
  const lead = created.body

  // The watcher looks every half minute.
  const [notification] = await waitFor(
    async () => {
      const shown = await kit.app.notifications()
      return shown.length > 0 ? shown : undefined
    },
    'the notification',
    45000,
  )
  assert.deepEqual(notification, {
    title: 'Новая заявка',
    body: 'Вера Уведомлённая\n+7 (916) 555-22-33 · Авито',
    route: `leads/${lead.id}`,
  })
  assert.equal(await badge(), String(before + 1))
  await shot('notifications-badge.png')

  await kit.app.clickNotification(notification.route)
  await until(
    `document.querySelector(".topbar h1")?.textContent === "Заявка #${lead.id}"`,
    'the lead card',
  )
  assert.equal(await page(`return location.hash`), `#/leads/${lead.id}`)

  // After a restart the stored session's first look compares with what was already announced.
  await kit.app.restart()
  await until(`document.querySelector(".navlink[data-count]")`, 'the count after the restart')
  assert.equal((await kit.app.notifications()).length, 1)
})

test('turned off in the profile, a new lead is counted but not announced', async () => {
  await kit.open('profile', 'Профиль')
  await page(
    `[...document.querySelectorAll("label.check")].find((l) => l.textContent.includes("Уведомлять о новых заявках")).querySelector("input").click()`,
  )
  assert.equal(await page(`return localStorage.getItem("tavrel_lead_notifications")`), 'off')
  await shot('notifications-profile.png')
  const before = Number(await badge())
  await kit.app.server.send('POST', '/api/v1/leads', DEMO_ACCOUNTS.manager, {
    contactName: 'Тихон Беззвучный',
    phone: null,
    email: null,
    message: null,
    source: 'Phone',
    objectId: null,
    consentGiven: true,
    assignedManagerId: null,
  })
  await waitFor(
    async () => (Number(await badge()) === before + 1 ? true : undefined),
    'the count to move',
    45000,
  )
  assert.equal((await kit.app.notifications()).length, 1)
})
