import { describe, expect, it } from 'vitest'
import { resolveRoute } from './routes'

describe('resolveRoute', () => {
  it.each([
    ['', { section: 'dashboard', screen: 'dashboard' }],
    ['dashboard', { section: 'dashboard', screen: 'dashboard' }],
    ['reports', { section: 'reports', screen: 'dashboard' }],
    ['objects', { section: 'objects', screen: 'objectList' }],
    ['objects/new', { section: 'objects', screen: 'objectEditor', id: null }],
    ['objects/12', { section: 'objects', screen: 'objectEditor', id: 12 }],
    ['objects/12/photos', { section: 'objects', screen: 'objectEditor', id: 12 }],
    ['leads', { section: 'leads', screen: 'leadList' }],
    ['leads/7', { section: 'leads', screen: 'leadCard', id: 7 }],
    ['clients', { section: 'clients', screen: 'clientList' }],
    ['clients/3', { section: 'clients', screen: 'clientCard', id: 3 }],
    ['tasks/5', { section: 'tasks', screen: 'tasks' }],
    ['deals', { section: 'deals', screen: 'deals' }],
    ['calls', { section: 'calls', screen: 'calls' }],
    ['analytics', { section: 'analytics', screen: 'analytics' }],
    ['team', { section: 'team', screen: 'team', member: null }],
    ['team/4', { section: 'team', screen: 'team', member: 4 }],
    ['team/abc', { section: 'team', screen: 'team', member: null }],
    ['team/0', { section: 'team', screen: 'team', member: null }],
    ['offices', { section: 'offices', screen: 'offices' }],
    ['roles', { section: 'roles', screen: 'roles' }],
    ['feeds', { section: 'feeds', screen: 'feeds' }],
    ['settings', { section: 'settings', screen: 'settings' }],
    ['billing', { section: 'billing', screen: 'billing' }],
    ['profile', { section: 'profile', screen: 'profile' }],
    ['constructor', { section: 'constructor', screen: 'dashboard' }],
  ])('%j shows %j', (route, view) => {
    expect(resolveRoute(route)).toEqual(view)
  })

  const noObject = { title: 'Объект', text: 'Объект не найден.', back: 'objects' }
  it.each([
    ['objects/abc', 'objects', noObject],
    ['objects/0', 'objects', noObject],
    ['objects/-3', 'objects', noObject],
    ['objects/1.5', 'objects', noObject],
    ['objects/1e3', 'objects', noObject],
    ['objects/ 7', 'objects', noObject],
    ['objects/99999999999999999999', 'objects', noObject],
    ['leads/new', 'leads', { title: 'Заявка', text: 'Заявка не найдена.', back: 'leads' }],
    ['clients/x1', 'clients', { title: 'Клиент', text: 'Клиент не найден.', back: 'clients' }],
  ])('%j names no record: the not-found state', (route, section, missing) => {
    expect(resolveRoute(route)).toEqual({ section, screen: 'missing', missing })
  })
})
