#!/usr/bin/env bash
# Makes docs/studio.png, the picture of qfjs studio in docs/qfjs.md: the
# studio's picture test takes it in Debian's chromium (headless) from the
# qfjs of the given build folder (build by default; make build first).
#   scripts/studio-picture.sh [BUILD]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath "${1:-$root/build}")"
out="$build/studio-picture"
"$root/tests/studio/run_node_tests.sh" picture "$build/bin/qfjs" "$out" "$root"
cp "$out/studio.png" "$root/docs/studio.png"
echo "studio-picture: wrote docs/studio.png"
