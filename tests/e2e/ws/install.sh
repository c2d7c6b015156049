#!/usr/bin/env bash
# Installs the pinned ws client for the socket server tests; a no-op when it is already there.
set -euo pipefail
cd "$(dirname "$0")"
if node -e "const l=require('./package-lock.json').packages['node_modules/ws'].version;
            process.exit(require('./node_modules/ws/package.json').version === l ? 0 : 1)" 2>/dev/null; then
  exit 0
fi
npm ci --no-audit --no-fund --loglevel=error
