#!/usr/bin/env bash
# Runs one of the studio's Node.js test files against the built qfjs:
#   run_node_tests.sh server|browser QFJS BUILD_FOLDER SOURCE_FOLDER [NODE_TEST_OPTIONS...]
# puppeteer-core comes from the npm registry, installed from the lock file
# beside this script into BUILD_FOLDER (again only when the lock changes).
# The browser tests need Debian's chromium (scripts/install-deps.sh installs
# it); without it they are skipped with exit status 77, which ctest reports.
# Files the tests make for people (the studio's picture for the docs) go
# into BUILD_FOLDER.
set -euo pipefail

suite="$1"
qfjs="$2"
build="$3"
source="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

chromium=""
if [ "$suite" = browser ]; then
  chromium="$(command -v chromium || true)"
  if [ -z "$chromium" ]; then
    echo "studio browser tests skipped: chromium is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
  mkdir -p "$build/npm"
  exec 9>"$build/npm.lock"
  flock 9
  if ! cmp -s "$here/package-lock.json" "$build/npm/package-lock.json" ||
     [ ! -d "$build/npm/node_modules/puppeteer-core" ]; then
    echo "installing puppeteer-core from the npm registry (npm ci)"
    cp "$here/package.json" "$here/package-lock.json" "$build/npm/"
    (cd "$build/npm" && npm ci --no-audit --no-fund --loglevel=error)
  fi
  flock -u 9
fi

export QFJS="$qfjs" QFJS_SOURCE_DIR="$source" QFJS_CHROMIUM="$chromium" QFJS_NODE_MODULES="$build/npm/node_modules"
export QFJS_TEST_OUTPUT="$build"
exec node --test --test-reporter=spec "${@:5}" "$here/studio_${suite}_test.mjs"
