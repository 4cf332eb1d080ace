#!/usr/bin/env bash
# The command line as the README shows it: init, serve, sign in with curl,
# read the company.
set -euo pipefail
bin=$1
dir=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; rm -rf "$dir"' EXIT
db="sqlite:$dir/mercavo.db"
"$bin" --help | grep -q 'mercavo-server serve'
if echo "short" | "$bin" init --db "$db" --company 测试公司 --username admin 2>/dev/null; then
  echo "init accepted a short password"; exit 1
fi
echo "correct-horse" | "$bin" init --db "$db" --company 测试公司 --username admin
# Accounts: added once, passwords changed, both read from standard input.
echo "clerk-pass-1" | "$bin" user add --db "$db" --username clerk >/dev/null
if echo "clerk-pass-9" | "$bin" user add --db "$db" --username clerk 2>/dev/null; then
  echo "user add accepted a taken name"; exit 1
fi
if echo "short" | "$bin" user passwd --db "$db" --username clerk 2>/dev/null; then
  echo "user passwd accepted a short password"; exit 1
fi
echo "clerk-pass-2" | "$bin" user passwd --db "$db" --username clerk >/dev/null
port=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
"$bin" serve --db "$db" --listen 127.0.0.1:$port --quiet &
pid=$!
for i in $(seq 50); do curl -sf http://127.0.0.1:$port/healthz >/dev/null && break; sleep 0.1; done
login=$(curl -sf -X POST http://127.0.0.1:$port/v1/objects/uni-id-co/login \
  -H 'Content-Type: application/json' -d '{"username":"admin","password":"correct-horse","captcha":""}')
token=$(python3 -c 'import json,sys;print(json.loads(sys.argv[1])["newToken"]["token"])' "$login")
company=$(curl -sf -X POST http://127.0.0.1:$port/v1/functions/dorvi -H "Authorization: Bearer $token" \
  -H 'Content-Type: application/json' -d '{"action":"mine/getMyCompany","data":{},"companyId":""}')
python3 - "$company" <<'PY'
import json, sys
r = json.loads(sys.argv[1])
assert r["errCode"] == 0, r
assert r["data"]["name"] == "测试公司", r
assert r["data"]["role"] == "creater", r
PY
clerk=$(curl -sf -X POST http://127.0.0.1:$port/v1/objects/uni-id-co/login \
  -H 'Content-Type: application/json' -d '{"username":"clerk","password":"clerk-pass-2","captcha":""}')
python3 -c 'import json,sys;assert json.loads(sys.argv[1])["newToken"]["token"], sys.argv[1]' "$clerk"
echo "cli: 1 passed, 0 failed"
