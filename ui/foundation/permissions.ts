// The fixed list of permissions a role can hold, in the order the roles screen shows them.

export interface Permission {
  key: string
  group: string
  label: string
  /** Granted at a scope level (none, own, office, all) instead of simply off or on. */
  scopable: boolean
}

type Row = [key: string, label: string, scopable?: boolean]

function group(name: string, scopable: boolean, rows: Row[]): Permission[] {
  return rows.map(([key, label, own]) => ({ key, group: name, label, scopable: own ?? scopable }))
}

export const PermissionCatalogue: readonly Permission[] = [
  ...group('Объекты', true, [
    ['objects.view', 'Просмотр'],
    ['objects.create', 'Создание'],
    ['objects.edit', 'Редактирование'],
    ['objects.delete', 'Удаление'],
    ['objects.change_status', 'Смена статуса'],
    ['objects.assign', 'Назначение'],
    ['objects.publish', 'Публикация'],
    ['objects.manage_photos', 'Фото'],
    ['objects.export', 'Экспорт Excel', false],
    ['objects.import', 'Импорт Excel', false],
    ['objects.view_owner_price', 'Цена собственника'],
  ]),
  ...group('Заявки', true, [
    ['leads.view', 'Просмотр'],
    ['leads.create', 'Создание'],
    ['leads.edit', 'Редактирование'],
    ['leads.assign', 'Назначение'],
    ['leads.change_status', 'Смена статуса'],
    ['leads.delete', 'Удаление'],
  ]),
  ...group('Задачи', true, [
    ['tasks.view', 'Просмотр'],
    ['tasks.create', 'Создание'],
    ['tasks.edit', 'Редактирование'],
    ['tasks.assign', 'Назначение'],
    ['tasks.change_status', 'Смена статуса'],
    ['tasks.delete', 'Удаление'],
  ]),
  ...group('Аналитика', true, [
    ['analytics.view_basic', 'Базовая'],
    ['analytics.view_advanced', 'Расширенная'],
    ['analytics.view_per_manager', 'По менеджерам'],
    ['analytics.export', 'Экспорт'],
  ]),
  ...group('Сотрудники', false, [
    ['users.view', 'Просмотр'],
    ['users.invite', 'Приглашение'],
    ['users.edit', 'Редактирование'],
    ['users.deactivate', 'Деактивация'],
    ['users.assign_roles', 'Назначение ролей'],
  ]),
  ...group('Роли', false, [
    ['roles.view', 'Просмотр'],
    ['roles.create', 'Создание'],
    ['roles.edit', 'Редактирование'],
    ['roles.delete', 'Удаление'],
    ['roles.assign_permissions', 'Настройка прав'],
  ]),
  ...group('Офисы', false, [
    ['offices.view', 'Просмотр'],
    ['offices.create', 'Создание'],
    ['offices.edit', 'Редактирование'],
    ['offices.delete', 'Удаление'],
  ]),
  ...group('Выгрузка', false, [
    ['feeds.view', 'Просмотр'],
    ['feeds.configure_platform', 'Настройка площадки'],
    ['feeds.manage_mapping', 'Маппинг'],
    ['feeds.toggle_auto_publish', 'Авто-выгрузка'],
    ['feeds.regenerate_feed', 'Пересборка'],
  ]),
  ...group('Биллинг', false, [
    ['billing.view', 'Просмотр'],
    ['billing.change_plan', 'Смена тарифа'],
    ['billing.manage_payment_method', 'Способ оплаты'],
    ['billing.view_invoices', 'Счета'],
    ['billing.download_receipts', 'Чеки'],
  ]),
  ...group('Сайт', false, [
    ['site.view', 'Просмотр'],
    ['site.edit_content', 'Контент'],
    ['site.manage_domain', 'Домен'],
    ['site.manage_manager_pages', 'Страницы менеджеров'],
  ]),
  ...group('Настройки', false, [
    ['agency_settings.view', 'Просмотр'],
    ['agency_settings.edit', 'Изменение'],
  ]),
  ...group('Блог', false, [
    ['blog.view', 'Просмотр'],
    ['blog.create', 'Создание'],
    ['blog.edit', 'Редактирование'],
    ['blog.delete', 'Удаление'],
    ['blog.publish', 'Публикация'],
  ]),
  ...group('Аудит', false, [['audit_log.view', 'Просмотр']]),
  ...group('Мобильное', false, [['mobile.login', 'Вход']]),
]

export interface PermissionGroup {
  name: string
  permissions: Permission[]
}

/** Groups in the order each first occurs, permissions in list order. */
export function groupPermissions(
  list: readonly Permission[] = PermissionCatalogue,
): PermissionGroup[] {
  const groups = new Map<string, Permission[]>()
  for (const permission of list) {
    const members = groups.get(permission.group) ?? []
    members.push(permission)
    groups.set(permission.group, members)
  }
  return [...groups].map(([name, permissions]) => ({ name, permissions }))
}
