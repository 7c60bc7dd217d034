/*
 * Builds the whole demo database in one SQL script run by create_schema on an empty database.
 * Users point to roles and offices; objects, leads, tasks, deals and calls point to users and to
 * each other by id. What belongs to one object (history, photos, comments, publications, views) is
 * deleted with it by cascade, as are a user's sessions and activity, a lead's activities and a
 * role's permissions. References without a cascade, such as a lead's object or client, block the
 * deletion of the row they name while foreign keys are enforced. Times are text in one format, so
 * the date indexes sort chronologically.
 */
#include "schema.hpp"

namespace tvrl::demo {

// Booleans are declared BOOLEAN and structured values JSON so that rows turn into wire JSON
// with the right types (see Connection::rows). Dates are ISO 8601 UTC text.
void create_schema(Connection& db) {
    // The statements are plain CREATEs, so a second run on the same database fails at the first
    // table. CHECK (id = 1) keeps agency and subscription to one row. For phones, "+7 (918)
    // 555-12-34" is stored in phone_digits as "79185551234" and the insert trigger writes its 11
    // tails; typing "5551" then finds the tail "5551234". digit_positions holds 1 to 40, so no
    // tail starts after the 40th character, and it must be filled before the first client. A NULL
    // phone makes the length test NULL and yields no tails. Characters other than + ( ) - and
    // space stay in phone_digits.
    db.exec_script(R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);

CREATE TABLE agency (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  name TEXT NOT NULL, legal_name TEXT, tax_regime INTEGER, inn TEXT, ogrn TEXT, kpp TEXT,
  contact_email TEXT, contact_phone TEXT, subdomain TEXT NOT NULL, custom_domain TEXT,
  accent_color_override TEXT, maps_key TEXT, yandex_enabled BOOLEAN NOT NULL DEFAULT 0,
  open_free_enabled BOOLEAN NOT NULL DEFAULT 1, dadata_key TEXT, feed_token TEXT NOT NULL);

CREATE TABLE offices (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, phone TEXT, address TEXT,
  is_head_office BOOLEAN NOT NULL DEFAULT 0, head_user_id INTEGER);

CREATE TABLE roles (
  id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE, name TEXT NOT NULL,
  is_system BOOLEAN NOT NULL DEFAULT 0, sort_order INTEGER NOT NULL DEFAULT 0);

CREATE TABLE role_permissions (
  role_id INTEGER NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
  perm_key TEXT NOT NULL, level INTEGER NOT NULL CHECK (level BETWEEN 0 AND 3),
  PRIMARY KEY (role_id, perm_key));

CREATE TABLE users (
  id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE COLLATE NOCASE, password_hash TEXT NOT NULL,
  first_name TEXT, last_name TEXT, middle_name TEXT, display_name TEXT NOT NULL,
  phone TEXT, telegram TEXT, whatsapp TEXT, instagram TEXT, admin_comment TEXT,
  job_title TEXT, about TEXT, is_public_on_site BOOLEAN NOT NULL DEFAULT 0, public_slug TEXT,
  avatar_path TEXT,
  role_id INTEGER NOT NULL REFERENCES roles(id), office_id INTEGER REFERENCES offices(id),
  is_office_head BOOLEAN NOT NULL DEFAULT 0, is_owner BOOLEAN NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'Active', desktop_access BOOLEAN NOT NULL DEFAULT 1,
  last_login_at TEXT, created_at TEXT NOT NULL);

CREATE TABLE sessions (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  access_hash TEXT NOT NULL UNIQUE, access_expires_at INTEGER NOT NULL,
  refresh_hash TEXT NOT NULL UNIQUE, refresh_expires_at INTEGER NOT NULL,
  device_id TEXT, created_at TEXT NOT NULL);

CREATE TABLE member_activity (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  action TEXT NOT NULL, entity_type TEXT, title TEXT, details TEXT, occurred_at TEXT NOT NULL);
CREATE INDEX member_activity_user ON member_activity(user_id, occurred_at);

CREATE TABLE objects (
  id INTEGER PRIMARY KEY, title TEXT NOT NULL, property_type TEXT NOT NULL,
  deal_type TEXT NOT NULL, status TEXT NOT NULL, price REAL, owner_price REAL, total_area REAL,
  rooms INTEGER, floor INTEGER, floors_total INTEGER, description TEXT,
  assigned_manager_id INTEGER REFERENCES users(id), created_by_id INTEGER REFERENCES users(id),
  address TEXT, lat REAL, lon REAL, address_parts JSON, attributes JSON,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE INDEX objects_manager ON objects(assigned_manager_id, status);
-- The list's order is an index that prepare_object_search makes with the stored search text.
-- Counts of a filtered or scoped object list read this index instead of the wide rows.
CREATE INDEX objects_filters ON objects(property_type, deal_type, status, assigned_manager_id,
  created_by_id);

CREATE TABLE object_history (
  id INTEGER PRIMARY KEY, object_id INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
  at TEXT NOT NULL, type TEXT NOT NULL, text TEXT NOT NULL, user_id INTEGER REFERENCES users(id));
CREATE INDEX object_history_object ON object_history(object_id, at);

CREATE TABLE object_photos (
  id INTEGER PRIMARY KEY, object_id INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
  path TEXT NOT NULL, thumb_path TEXT, file_name TEXT NOT NULL,
  is_cover BOOLEAN NOT NULL DEFAULT 0, sort_order INTEGER NOT NULL DEFAULT 0);
CREATE INDEX object_photos_object ON object_photos(object_id, sort_order);

CREATE TABLE object_comments (
  id INTEGER PRIMARY KEY, object_id INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
  user_id INTEGER REFERENCES users(id), text TEXT NOT NULL DEFAULT '',
  attachment_path TEXT, attachment_file_name TEXT, created_at TEXT NOT NULL);
CREATE INDEX object_comments_object ON object_comments(object_id, created_at);

CREATE TABLE platforms (code TEXT PRIMARY KEY, label TEXT NOT NULL, sort_order INTEGER NOT NULL);

CREATE TABLE object_publications (
  object_id INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
  platform_code TEXT NOT NULL REFERENCES platforms(code), enabled BOOLEAN NOT NULL,
  PRIMARY KEY (object_id, platform_code));

CREATE TABLE object_views (
  object_id INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
  day TEXT NOT NULL, views INTEGER NOT NULL, PRIMARY KEY (object_id, day));

CREATE TABLE clients (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, phone TEXT, email TEXT, notes TEXT,
  created_at TEXT NOT NULL,
  phone_digits TEXT GENERATED ALWAYS AS (
    replace(replace(replace(replace(replace(phone, '+', ''), '(', ''), ')', ''), '-', ''), ' ', ''))
    STORED);
CREATE INDEX clients_phone_digits ON clients(phone_digits);

-- Every tail of each client's phone digits ("79185551234", "9185551234", …): whatever run of
-- digits is typed into the search begins one of them, so the search is a range over this key
-- instead of a scan of every phone. Kept by the triggers, whoever writes the clients.
CREATE TABLE client_phone_tails (
  tail TEXT NOT NULL, client_id INTEGER NOT NULL, PRIMARY KEY (tail, client_id)) WITHOUT ROWID;
CREATE TABLE digit_positions (n INTEGER PRIMARY KEY);
WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < 40)
  INSERT INTO digit_positions SELECT n FROM p;
CREATE TRIGGER clients_phone_tails_insert AFTER INSERT ON clients BEGIN
  INSERT INTO client_phone_tails SELECT substr(NEW.phone_digits, n), NEW.id
    FROM digit_positions WHERE n <= length(NEW.phone_digits);
END;
CREATE TRIGGER clients_phone_tails_update AFTER UPDATE OF phone ON clients BEGIN
  DELETE FROM client_phone_tails WHERE client_id = OLD.id;
  INSERT INTO client_phone_tails SELECT substr(NEW.phone_digits, n), NEW.id
    FROM digit_positions WHERE n <= length(NEW.phone_digits);
END;
CREATE TRIGGER clients_phone_tails_delete AFTER DELETE ON clients BEGIN
  DELETE FROM client_phone_tails WHERE client_id = OLD.id;
END;

CREATE TABLE leads (
  id INTEGER PRIMARY KEY, contact_name TEXT NOT NULL, phone TEXT, email TEXT, message TEXT,
  source TEXT NOT NULL, status TEXT NOT NULL,
  assigned_manager_id INTEGER REFERENCES users(id), object_id INTEGER REFERENCES objects(id),
  client_id INTEGER REFERENCES clients(id), consent_given BOOLEAN NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL);
CREATE INDEX leads_created ON leads(created_at DESC, id DESC);
CREATE INDEX leads_manager ON leads(assigned_manager_id, status);
CREATE INDEX leads_client ON leads(client_id);

CREATE TABLE lead_activities (
  id INTEGER PRIMARY KEY, lead_id INTEGER NOT NULL REFERENCES leads(id) ON DELETE CASCADE,
  at TEXT NOT NULL, type TEXT NOT NULL, text TEXT, user_id INTEGER REFERENCES users(id));
CREATE INDEX lead_activities_lead ON lead_activities(lead_id, at);

CREATE TABLE tasks (
  id INTEGER PRIMARY KEY, title TEXT NOT NULL, description TEXT,
  priority TEXT NOT NULL DEFAULT 'Normal', status TEXT NOT NULL DEFAULT 'New', due_at TEXT,
  assigned_to_user_id INTEGER REFERENCES users(id),
  related_object_id INTEGER REFERENCES objects(id), created_by_id INTEGER REFERENCES users(id),
  created_at TEXT NOT NULL);
CREATE INDEX tasks_assignee ON tasks(assigned_to_user_id, status);

CREATE TABLE deals (
  id INTEGER PRIMARY KEY, object_id INTEGER NOT NULL REFERENCES objects(id),
  deal_type TEXT NOT NULL, amount REAL, manager_id INTEGER REFERENCES users(id),
  status TEXT NOT NULL, closed_at TEXT, created_at TEXT NOT NULL);

CREATE TABLE calls (
  id INTEGER PRIMARY KEY, call_date TEXT NOT NULL, direction TEXT NOT NULL,
  caller_number TEXT NOT NULL, status TEXT NOT NULL, duration INTEGER,
  lead_id INTEGER REFERENCES leads(id), user_id INTEGER REFERENCES users(id),
  recording_path TEXT);
CREATE INDEX calls_date ON calls(call_date DESC, id DESC);

CREATE TABLE plans (
  code TEXT PRIMARY KEY, name TEXT NOT NULL, price_monthly_rub REAL NOT NULL,
  sort_order INTEGER NOT NULL);

CREATE TABLE subscription (
  id INTEGER PRIMARY KEY CHECK (id = 1), plan_code TEXT NOT NULL REFERENCES plans(code),
  status TEXT NOT NULL, current_period_end TEXT NOT NULL, trial_ends_at TEXT);

CREATE TABLE payments (
  id INTEGER PRIMARY KEY, token_hash TEXT NOT NULL UNIQUE,
  plan_code TEXT NOT NULL REFERENCES plans(code), months INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'Pending', return_url TEXT,
  created_by_id INTEGER REFERENCES users(id), created_at TEXT NOT NULL);

CREATE TABLE api_keys (
  id INTEGER PRIMARY KEY, key_hash TEXT NOT NULL UNIQUE, key_prefix TEXT NOT NULL,
  description TEXT, is_active BOOLEAN NOT NULL DEFAULT 1, created_at TEXT NOT NULL);
)sql");
}

}  // namespace tvrl::demo
