#include "server/storage/migrations.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

const QList<Migration> &migrations()
{
    static const QList<Migration> all = {
        {1, uR"sql(
CREATE TABLE users (
  _id TEXT PRIMARY KEY,
  username TEXT NOT NULL UNIQUE,
  nickname TEXT NOT NULL DEFAULT '',
  mobile TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  avatar TEXT NOT NULL DEFAULT '',
  password_hash TEXT NOT NULL,
  last_company_id TEXT NOT NULL DEFAULT '',
  create_time BIGINT NOT NULL
);
CREATE TABLE tokens (
  token_hash TEXT PRIMARY KEY,
  uid TEXT NOT NULL,
  expires_at BIGINT NOT NULL,
  create_time BIGINT NOT NULL
);
CREATE INDEX tokens_uid ON tokens(uid);
CREATE TABLE companies (
  _id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  trade INTEGER,
  contact TEXT NOT NULL DEFAULT '',
  telephone TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  admin_name TEXT NOT NULL DEFAULT '',
  timezone TEXT NOT NULL DEFAULT '+08:00',
  theme_data TEXT NOT NULL DEFAULT '{}',
  print_data TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  create_uid TEXT NOT NULL,
  update_time BIGINT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE members (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  uid TEXT,
  member_name TEXT NOT NULL,
  member_mobile TEXT NOT NULL DEFAULT '',
  member_code TEXT NOT NULL DEFAULT '',
  department_ids TEXT NOT NULL DEFAULT '[]',
  telephone TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  state INTEGER NOT NULL DEFAULT 1,
  remark TEXT NOT NULL DEFAULT '',
  role_ids TEXT NOT NULL DEFAULT '[]',
  role_name TEXT NOT NULL DEFAULT '',
  permissions TEXT NOT NULL DEFAULT '[]',
  warehouse_ids TEXT NOT NULL DEFAULT '[]',
  area_ids TEXT NOT NULL DEFAULT '[]',
  area_names TEXT NOT NULL DEFAULT '[]',
  create_time BIGINT NOT NULL,
  create_uid TEXT NOT NULL DEFAULT '',
  update_time BIGINT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX members_company ON members(company_id);
CREATE INDEX members_uid ON members(uid, company_id);
CREATE TABLE roles (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  role_name TEXT NOT NULL,
  remark TEXT NOT NULL DEFAULT '',
  state INTEGER NOT NULL DEFAULT 1,
  permission TEXT NOT NULL DEFAULT '[]',
  create_time BIGINT NOT NULL,
  create_uid TEXT NOT NULL DEFAULT '',
  update_time BIGINT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX roles_company ON roles(company_id);
CREATE TABLE login_failures (
  username TEXT NOT NULL,
  at_ms BIGINT NOT NULL
);
CREATE INDEX login_failures_user ON login_failures(username, at_ms);
CREATE TABLE captchas (
  _id TEXT PRIMARY KEY,
  device TEXT NOT NULL,
  scene TEXT NOT NULL,
  answer_hash TEXT NOT NULL,
  expires_at BIGINT NOT NULL,
  used INTEGER NOT NULL DEFAULT 0,
  create_time BIGINT NOT NULL
);
CREATE INDEX captchas_device ON captchas(device, create_time);
CREATE TABLE qr_scenes (
  scene_id TEXT PRIMARY KEY,
  state INTEGER NOT NULL,
  uid TEXT,
  expires_at BIGINT NOT NULL,
  delivered INTEGER NOT NULL DEFAULT 0,
  create_time BIGINT NOT NULL
)
)sql"_s, {}},
    };
    return all;
}

} // namespace mercavo::server
