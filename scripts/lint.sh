#!/usr/bin/env bash
# make lint: clang-tidy (.clang-tidy) over the translation units of the
# library, the programs, the reference host and the benchmarks in a
# configured build tree's compile database, reporting on our own headers too,
# then a check that every C++ file of the tree (tests included) is formatted
# as .clang-format says. The tests' own translation units are left to the
# compiler's warnings: they would double clang-tidy's time on two cores.
# Exits non-zero on any finding; says how long each part took.
#   scripts/lint.sh BUILD_DIR [JOBS]   check (BUILD_DIR holds compile_commands.json)
#   scripts/lint.sh --format           format every C++ file in place
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# examples/embedding/main.cc is printed verbatim in the README (the install
# test compares the two), in the README's compact layout; it is left as
# written there.
cpp_files() { git ls-files -- '*.cc' '*.h' ':!examples/embedding/main.cc'; }

if [ "${1:-}" = "--format" ]; then
  cpp_files | xargs clang-format -i
  exit 0
fi

build="${1:?usage: scripts/lint.sh BUILD_DIR [JOBS]}"
jobs="${2:-$(nproc)}"
[ -f "$build/compile_commands.json" ] || { echo "lint: no compile_commands.json in $build" >&2; exit 2; }

status=0
started=$SECONDS
# Headers of ours, not V8's or any other library's (those are system headers).
ours="^$root/(engine|model|tools|libzkimg|frontend|host|include|tests|bench)/"
sources="^$root/(engine|model|tools|libzkimg|frontend|host|bench)/"
# The database is the GCC build's; clang's -Wconversion would add sign
# conversions, which the build does not report (see CMakeLists.txt).
if ! run-clang-tidy -quiet -p "$build" -j "$jobs" -header-filter="$ours" -extra-arg=-Wno-sign-conversion \
  "$sources" >"$build/clang-tidy.log" 2>&1; then
  sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E '(warning|error):' | sort -u || true
  echo "lint: clang-tidy found the above (full output: $build/clang-tidy.log)"
  status=1
fi
echo "lint: clang-tidy took $(( SECONDS - started )) s"

started=$SECONDS
if ! cpp_files | xargs clang-format --dry-run --Werror 2>"$build/clang-format.log"; then
  grep -E 'error:' "$build/clang-format.log" | cut -d: -f1 | sort -u | sed 's/^/lint: not formatted: /'
  echo "lint: run 'make format' to format them"
  status=1
fi
echo "lint: clang-format check took $(( SECONDS - started )) s"
exit $status
