#!/usr/bin/env bash
# The web tests' npm packages (puppeteer-core, pinned in package-lock.json)
# into tests/web/node_modules; installed again only when the lock file
# changed since the last install.
set -euo pipefail
cd "$(dirname "$0")"
stamp=node_modules/.lock-sha256
sum=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ "$(cat "$stamp" 2>/dev/null || true)" != "$sum" ]; then
  echo "tests/web: npm ci"
  timeout 300 npm ci --no-audit --no-fund --loglevel=error
  echo "$sum" >"$stamp"
fi
