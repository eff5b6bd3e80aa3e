#!/usr/bin/env bash
# Installs the build under a temporary prefix and uses it as a host developer
# would: checks the installed library's SONAME and RUNPATH and that every
# public header compiles on its own, builds the embedding example from the
# installed docs outside the source tree once with find_package and once with
# pkg-config, runs both, and runs the installed programs.
#   install_test.sh BUILD_DIR SOURCE_DIR V8_LIBDIR VERSION CXX
#
# libnode108 cannot be installed beside the machine's Node.js, so the loader
# (and the linker, for the library's own dependencies) is pointed at the
# unpacked copy of libnode.so.108; nothing else comes from the build tree.
set -euo pipefail

build="$1"
source="$2"
v8libdir="$3"
version="$4"
cxx="$5"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Runs a command, showing its output only when it fails.
quietly() {
  local log="$work/last.log"
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    return 1
  fi
}

# The README shows examples/embedding/main.cc; both must say the same.
awk '/^<!-- examples\/embedding\/main.cc -->$/ { found = 1; next }
     found == 1 && /^```cpp$/ { found = 2; next }
     found == 2 && /^```$/ { exit }
     found == 2 { print }' "$source/README.md" >"$work/readme_example.cc"
if ! diff -u "$source/examples/embedding/main.cc" "$work/readme_example.cc" >&2; then
  fail "the README's embedding example differs from examples/embedding/main.cc"
fi

quietly cmake --install "$build" --prefix "$prefix"
libdir="$prefix/lib"
doc="$prefix/share/doc/qfjsbinding"

# libqfjsbinding.so -> .so.MAJOR -> .so.VERSION, SONAME .so.MAJOR.
major="${version%%.*}"
[ "$(readlink "$libdir/libqfjsbinding.so")" = "libqfjsbinding.so.$major" ] || fail "libqfjsbinding.so is not a link to .so.$major"
[ "$(readlink "$libdir/libqfjsbinding.so.$major")" = "libqfjsbinding.so.$version" ] || fail "libqfjsbinding.so.$major is not a link to .so.$version"
[ -f "$libdir/libqfjsbinding.so.$version" ] && [ ! -L "$libdir/libqfjsbinding.so.$version" ] || fail "libqfjsbinding.so.$version is not a file"
soname="$(readelf -d "$libdir/libqfjsbinding.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
[ "$soname" = "libqfjsbinding.so.$major" ] || fail "SONAME is \"$soname\", not libqfjsbinding.so.$major"

# The installed library carries no search path at all; the programs only
# one relative to themselves. Nothing points into the build or the checkout.
for elf in "$libdir/libqfjsbinding.so.$version" "$prefix"/bin/*; do
  paths="$(readelf -d "$elf" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')"
  case "$elf" in
    *.so.*) [ -z "$paths" ] || fail "$(basename "$elf") has a search path: $paths" ;;
    *)
      IFS=: read -r -a entries <<<"$paths"
      for entry in "${entries[@]}"; do
        case "$entry" in
          '$ORIGIN'/*) ;;
          *) fail "$(basename "$elf") has the search path entry \"$entry\"" ;;
        esac
      done
      ;;
  esac
done
for program in qfjs qfmacro QuillFrame; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
for file in README.md docs/embedding.md docs/quillframe.d.ts examples/hello.js examples/embedding/main.cc; do
  [ -f "$doc/$file" ] || fail "share/doc/qfjsbinding/$file is not installed"
done

# Every public header compiles on its own from the prefix alone, in a folder
# away from the tree, so an include of a header that is not installed fails.
headers=("$prefix"/include/qfjs/*.h)
[ "${#headers[@]}" -ge 4 ] || fail "only ${#headers[@]} headers installed in include/qfjs"
for header in "${headers[@]}"; do
  name="qfjs/$(basename "$header")"
  (cd "$work" && echo "#include <$name>" | "$cxx" -std=c++17 -fsyntax-only -Wall -Wextra -Werror \
    -I"$prefix/include" -x c++ -) || fail "$name does not compile on its own"
done

export LD_LIBRARY_PATH="$v8libdir"

# The example's expected output: the version it was built against, the
# script's message and the result JSON.
check_example() {
  local how="$1" program="$2" output
  if ! output="$("$program" 2>&1)"; then
    fail "the example built with $how failed: $output"
    return
  fi
  local expected="built against libqfjsbinding $version
Hello, world
{\"ErrorMessage\":\"\",\"ScriptResult\":0,\"V7ResultLayers\":[]}"
  [ "$output" = "$expected" ] || fail "the example built with $how printed:
$output
instead of:
$expected"
  # It runs against the installed library, not the build tree's.
  local loaded
  loaded="$(ldd "$program" | sed -n 's/.*libqfjsbinding.so.[0-9]* => \([^ ]*\).*/\1/p')"
  [ "$(realpath "$loaded")" = "$(realpath "$libdir/libqfjsbinding.so.$version")" ] ||
    fail "the example built with $how loads $loaded"
}

# find_package(QFJSBinding 1 REQUIRED) and QFJS::qfjsbinding, from the copy of
# the example in the installed docs.
cp -r "$doc/examples/embedding" "$work/with-cmake"
if quietly cmake -S "$work/with-cmake" -B "$work/with-cmake/build" -DCMAKE_CXX_COMPILER="$cxx" \
     -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release &&
   quietly cmake --build "$work/with-cmake/build"; then
  check_example find_package "$work/with-cmake/build/embedding_example"
else
  fail "the example does not build with find_package"
fi

# pkg-config --cflags --libs qfjsbinding, the command the README gives.
cp -r "$doc/examples/embedding" "$work/with-pkg-config"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
if (cd "$work/with-pkg-config" &&
    quietly "$cxx" main.cc $(pkg-config --cflags --libs qfjsbinding) -o embedding_example); then
  LD_LIBRARY_PATH="$libdir:$v8libdir" check_example pkg-config "$work/with-pkg-config/embedding_example"
else
  fail "the example does not build with pkg-config"
fi
[ "$(pkg-config --modversion qfjsbinding)" = "$version" ] || fail "pkg-config reports version $(pkg-config --modversion qfjsbinding)"
[ "$(pkg-config --variable=prefix qfjsbinding)" = "$prefix" ] || fail "pkg-config's prefix is $(pkg-config --variable=prefix qfjsbinding)"

# The installed programs: qfjs reports the project's version, and qfmacro
# starts the console host beside it on the example batch from the docs.
said="$("$prefix/bin/qfjs" --version 2>&1 | head -1)"
[[ "$said" =~ ^qfjs\ (.*\ )?$version([\ ,].*)?$ ]] || fail "qfjs --version says \"$said\", not version $version"
if (cd "$doc" && quietly "$prefix/bin/qfmacro" examples/batch.qfmacro -o "$work/batch" -s no); then
  [ -s "$work/batch/sample_inverted.png" ] || fail "the installed qfmacro wrote no sample_inverted.png"
else
  fail "the installed qfmacro failed on examples/batch.qfmacro"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "installed into a temporary prefix; the example built with find_package and pkg-config and ran"
