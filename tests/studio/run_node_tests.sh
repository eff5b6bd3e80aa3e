#!/usr/bin/env bash
# Runs the studio's Node.js tests against a built qfjs:
#   run_node_tests.sh SUITE QFJS BUILD_FOLDER SOURCE_FOLDER [NODE_TEST_OPTIONS...]
# SUITE: server (studio_server_test.mjs), browser (studio_browser_test.mjs,
# studio_picture_test.mjs and studio_latency_test.mjs), latency
# (studio_latency_test.mjs alone) or picture (studio_picture_test.mjs alone:
# the picture for the docs).
# The browser suites need Debian's chromium (scripts/install-deps.sh installs
# it); without it they are skipped with exit status 77, which ctest reports.
# puppeteer-core comes from the npm registry, installed from the lock file
# beside this script into BUILD_FOLDER/npm (again only when the lock
# changes). Files the tests make for people (the studio's picture for the
# docs) go into BUILD_FOLDER.
set -euo pipefail

suite="$1"
qfjs="$(realpath "$2")"
build="$(mkdir -p "$3" && realpath "$3")"
source="$(realpath "$4")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

case "$suite" in
  server) files=(studio_server_test.mjs) ;;
  browser) files=(studio_browser_test.mjs studio_picture_test.mjs studio_latency_test.mjs) ;;
  latency) files=(studio_latency_test.mjs) ;;
  picture) files=(studio_picture_test.mjs) ;;
  *) echo "run_node_tests: unknown suite \"$suite\" (server, browser, latency or picture)" >&2; exit 2 ;;
esac

chromium=""
if [ "$suite" != server ]; then
  chromium="$(command -v chromium || true)"
  if [ -z "$chromium" ]; then
    echo "studio $suite tests skipped: chromium is not installed (scripts/install-deps.sh installs it)"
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
cd "$here"
exec node --test --test-reporter=tap "${@:5}" "${files[@]}"
