#!/usr/bin/env bash
# Installs the npm packages the require tests load (tests/runner/npm: a
# package.json and its package-lock.json) with `npm ci` into
# .deps/test-packages/<lock hash> (ignored by git) and prints that folder.
# An install is made once per lock file and reused, so the tests run offline
# after the first time; an interrupted install is never taken for a finished
# one. Exits 1 with the reason on standard error when npm is missing or
# cannot fetch the packages.
#
# Usage: scripts/install-test-packages.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source_dir="$root/tests/runner/npm"
hash="$(cat "$source_dir/package.json" "$source_dir/package-lock.json" | sha256sum | cut -c1-16)"
prefix="$root/.deps/test-packages/$hash"

fail() {
  echo "install-test-packages: $*" >&2
  exit 1
}

mkdir -p "$root/.deps/test-packages"
# Test programs may start at once: one installs, the others wait and reuse.
exec 9>"$root/.deps/test-packages/install.lock"
flock 9

if [ ! -f "$prefix/installed" ]; then
  command -v npm >/dev/null 2>&1 || fail "npm is not on PATH; install Node.js with npm to fetch the test packages"
  staging="$(mktemp -d "$root/.deps/test-packages/install.XXXXXX")"
  trap 'rm -rf "$staging"' EXIT
  cp "$source_dir/package.json" "$source_dir/package-lock.json" "$staging/"
  (cd "$staging" && npm ci --prefer-offline --no-audit --no-fund --loglevel=error >&2) ||
    fail "npm could not install the test packages from the registry (npm ci in tests/runner/npm failed)"
  touch "$staging/installed"
  rm -rf "$prefix"
  mv "$staging" "$prefix"
  trap - EXIT
fi
echo "$prefix"
