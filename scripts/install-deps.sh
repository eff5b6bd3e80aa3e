#!/usr/bin/env bash
# Installs what the build needs and does nothing when everything is present.
#   install-deps.sh                what make build, test, demo and bench need
#   install-deps.sh package        also the tools make package uses
#   install-deps.sh package-test   also debootstrap for make package-test
#
# Debian packages come from apt. V8 comes from Debian's libnode108/libnode-dev,
# which conflict with the machine's Node.js package, so they are downloaded and
# unpacked with dpkg -x into .deps/v8 inside the checkout instead of installed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
v8dir="$root/.deps/v8"

packages=(
  cmake g++ make pkg-config
  libicu-dev libicu72
  libboost1.74-dev libboost-filesystem1.74-dev libboost-system1.74-dev
  picojson-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libpng-dev zlib1g-dev
  # The reference host's picture files: libvips (JPEG, TIFF, WebP, GIF and
  # animations), giflib (GIF palettes), libzip and pugixml (OpenRaster).
  libvips-dev libvips42 libgif-dev libgif7 libzip-dev libzip4 libpugixml-dev libpugixml1v5
  # make test: ImageMagick makes the format tests' picture files and judges
  # what the programs write.
  imagemagick
  libuv1 libc-ares2 libnghttp2-14 libbrotli1 libssl3 zlib1g
  # make fuzz and make test-asan: clang with libFuzzer and the sanitizer
  # runtimes; llvm-14 brings llvm-symbolizer for readable reports.
  clang libclang-rt-14-dev llvm-14
  # make lint: clang-tidy and clang-format.
  clang-tidy clang-format
)
case "${1:-}" in
  "") ;;
  # dpkg-shlibdeps computes the package's Depends; CPack finds the programs
  # and libraries to give it with file.
  package) packages+=(dpkg-dev file) ;;
  package-test) packages+=(dpkg-dev file debootstrap) ;;
  *) echo "install-deps: unknown set \"$1\" (package or package-test)" >&2; exit 2 ;;
esac
# make test: npm installs the packages the require tests load (from
# tests/runner/npm's lock file) and node checks their output. Debian's are
# added only where no npm is on PATH: a Node.js installed otherwise brings its
# own, and Debian's npm would conflict with it.
if [ -z "${1:-}" ] && ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done

updated=0
apt_update() {
  if [ "$updated" -eq 0 ]; then
    echo "install-deps: refreshing package lists"
    $SUDO apt-get update -qq
    updated=1
  fi
}

if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # A fresh machine may have empty package lists: refresh them when a package
  # cannot be found, then try once more.
  if ! $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1; then
    apt_update
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi

if [ ! -e "$v8dir/usr/lib/x86_64-linux-gnu/libnode.so.108" ] || [ ! -e "$v8dir/usr/include/node/v8.h" ] \
  || [ ! -e "$v8dir/usr/include/nodejs/deps/v8/include/v8-fast-api-calls.h" ]; then
  echo "install-deps: fetching V8 (libnode108, libnode-dev) into .deps/v8"
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  chmod 755 "$tmp"
  fetch() { (cd "$tmp" && apt-get download -q libnode108 libnode-dev >/dev/null 2>&1); }
  if ! fetch; then
    apt_update
    (cd "$tmp" && apt-get download -q libnode108 libnode-dev)
  fi
  rm -rf "$v8dir"
  mkdir -p "$v8dir"
  for deb in "$tmp"/*.deb; do
    dpkg -x "$deb" "$v8dir"
  done
fi
