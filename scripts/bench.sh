#!/usr/bin/env bash
# Runs the benchmark program built in the given build directory, and then
# (without further arguments) how fast qfjs studio's preview follows the
# typing, in Debian's chromium (said and left out when it is not installed).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-build-bench}"
# Three repetitions of each case; the summary table takes their median.
"$build/bin/qfjs_bench" --benchmark_min_time=1 --benchmark_repetitions=3 "${@:2}"
if [ "$#" -le 1 ]; then
  status=0
  "$root/tests/studio/run_node_tests.sh" latency "$build/bin/qfjs" "$build/studio-bench" "$root" || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 77 ]
fi
