#!/usr/bin/env bash
# Installs the end-to-end login test's npm packages exactly as locked (oidc-provider,
# playwright-core, ws). Chromium comes from Debian (tools/install-deps), never from npm.
set -euo pipefail
cd "$(dirname "$0")"
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
npm ci --no-audit --no-fund
