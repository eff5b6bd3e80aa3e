#!/usr/bin/env bash
# make package: builds the Debian package qfjsbinding_VERSION_amd64.deb in
# build-package/ from a Release build installed under /usr, and shows its
# control fields.
#   scripts/package.sh [BUILD_DIR] [JOBS]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="$(realpath -m "${1:-build-package}")"
jobs="${2:-$(nproc)}"

"$root/scripts/install-deps.sh" package

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQFJS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs"

# dpkg-shlibdeps takes a library's package dependency from the shlibs file of
# the package the library belongs to. libnode.so.108 is only unpacked in
# .deps/v8 (libnode108 cannot be installed beside the machine's Node.js), so
# lay out libnode108's own control files beside a link to the unpacked
# library, as a package build tree; the package's CMake settings point
# dpkg-shlibdeps at it.
libnode="$root/.deps/v8/usr/lib/x86_64-linux-gnu/libnode.so.108"
info="$build/libnode108-package"
if [ ! -e "$info/DEBIAN/shlibs" ]; then
  version="$(zcat "$root/.deps/v8/usr/share/doc/libnode108/changelog.Debian.gz" | head -1 |
    sed -n 's/^[^(]*(\([^)]*\)).*/\1/p')"
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  chmod 755 "$tmp"
  # The unpacked version when the package lists still have it, else the
  # current one (the shlibs line names the oldest compatible version).
  (cd "$tmp" && { apt-get download -q "libnode108=$version" >/dev/null 2>&1 ||
                  apt-get download -q libnode108 >/dev/null; })
  rm -rf "$info"
  mkdir -p "$info/usr/lib/x86_64-linux-gnu"
  dpkg-deb -e "$tmp"/libnode108_*.deb "$info/DEBIAN"
fi
ln -sfn "$libnode" "$info/usr/lib/x86_64-linux-gnu/libnode.so.108"

(cd "$build" && cpack -G DEB)
deb="$(ls "$build"/qfjsbinding_*.deb)"
echo "package: $deb"
dpkg-deb -I "$deb"
# dpkg-shlibdeps leaves out, without a word, a library whose package it
# cannot tell; V8 must never be one of them.
if ! dpkg-deb -f "$deb" Depends | grep -q "libnode108"; then
  echo "package: Depends lacks libnode108; $info does not tell dpkg-shlibdeps about libnode.so.108" >&2
  exit 1
fi
