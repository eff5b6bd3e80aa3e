#!/usr/bin/env bash
# make package-test: installs the Debian package made by make package into a
# clean Debian 12 root and uses it there as a host developer would. Not part
# of CI: it needs root, the Debian mirror and a few minutes.
#   scripts/package-test.sh [PACKAGE_BUILD_DIR] [TEST_DIR]
#
# TEST_DIR keeps a tarball of a minimal bookworm root made once by
# debootstrap; every run unpacks it afresh into TEST_DIR/root, so each run
# starts from a clean system. In the root: apt-get install ./qfjsbinding_*.deb
# (which pulls libnode108 and the other run-time dependencies from the
# mirror), the installed programs run before anything else is installed, then
# the compilers come and the embedding example from the installed docs is
# built with find_package and with pkg-config and run.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="$(realpath -m "${1:-build-package}")"
testdir="$(realpath -m "${2:-build-package-test}")"
mirror="http://deb.debian.org/debian"

if [ "$(id -u)" -ne 0 ]; then
  echo "package-test: needs root for debootstrap and chroot" >&2
  exit 1
fi
"$root/scripts/install-deps.sh" package-test

debs=("$build"/qfjsbinding_*.deb)
if [ ! -e "${debs[0]}" ]; then
  echo "package-test: no package in $build; make package makes it" >&2
  exit 1
fi
deb="${debs[${#debs[@]}-1]}"

mkdir -p "$testdir"
base="$testdir/bookworm-minbase.tar"
if [ ! -e "$base" ]; then
  echo "package-test: making a minimal Debian 12 root with debootstrap (once)"
  rm -rf --one-file-system "$testdir/base"
  debootstrap --variant=minbase bookworm "$testdir/base" "$mirror" >"$testdir/debootstrap.log" 2>&1 ||
    { tail -20 "$testdir/debootstrap.log" >&2; exit 1; }
  tar -C "$testdir/base" -cf "$base.part" .
  mv "$base.part" "$base"
  rm -rf --one-file-system "$testdir/base"
fi

chroot_dir="$testdir/root"
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[$i]}" || true; done
}
trap cleanup EXIT
rm -rf --one-file-system "$chroot_dir"
mkdir -p "$chroot_dir"
tar -C "$chroot_dir" -xf "$base"

mount -t proc proc "$chroot_dir/proc" && mounted+=("$chroot_dir/proc")
# A /dev of its own with the few device files apt and the compilers use and
# a terminal instance of its own, never the machine's /dev.
mount -t tmpfs -o mode=755 tmpfs "$chroot_dir/dev" && mounted+=("$chroot_dir/dev")
for node in "null 1 3" "zero 1 5" "full 1 7" "random 1 8" "urandom 1 9" "tty 5 0"; do
  set -- $node
  mknod -m 666 "$chroot_dir/dev/$1" c "$2" "$3"
done
ln -s /proc/self/fd "$chroot_dir/dev/fd"
mkdir "$chroot_dir/dev/pts"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$chroot_dir/dev/pts" && mounted+=("$chroot_dir/dev/pts")
ln -s pts/ptmx "$chroot_dir/dev/ptmx"

cat /etc/resolv.conf >"$chroot_dir/etc/resolv.conf"
cat >"$chroot_dir/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
install -m 644 "$deb" "$chroot_dir/tmp/"

echo "package-test: $(basename "$deb") in a clean Debian 12 root at $chroot_dir"
chroot "$chroot_dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive /bin/bash -euo pipefail -c '
step() { printf "\n$ %s\n" "$*"; "$@"; }
# The example prints its version, the script'"'"'s message and the result JSON.
example() {
  local out
  out="$(step "$@")"
  echo "$out"
  grep -qx "Hello, world" <<<"$out" && grep -q "\"ScriptResult\":0" <<<"$out"
}
cd /tmp
apt-get update -qq
printf "\n$ apt-get install ./qfjsbinding_*.deb\n"
apt-get install -y --no-install-recommends ./qfjsbinding_*.deb >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
sed -n "/^The following NEW packages/,/^[0-9]* upgraded/p" /tmp/apt.log
dpkg -s qfjsbinding | grep -E "^(Status|Version|Depends):"
step qfjs --version
step qfjs /usr/share/doc/qfjsbinding/examples/hello.js -p "the package test" --quiet
step qfjs /usr/share/doc/qfjsbinding/examples/filters/invert.js -i /usr/share/doc/qfjsbinding/examples/sample.png -o /tmp/inverted.png --quiet
ls -l /tmp/inverted.png
mkdir -p /tmp/batch
(cd /usr/share/doc/qfjsbinding && step qfmacro examples/batch.qfmacro -o /tmp/batch -s no)
ls /tmp/batch

printf "\n$ apt-get install cmake g++ make pkg-config\n"
apt-get install -y -qq --no-install-recommends cmake g++ make pkg-config >/dev/null
printf "\n$ readelf -d /usr/lib/x86_64-linux-gnu/libqfjsbinding.so.1 | grep -E \"NEEDED|SONAME|PATH\"\n"
readelf -d /usr/lib/x86_64-linux-gnu/libqfjsbinding.so.1 | grep -E "NEEDED|SONAME|PATH"
cp -r /usr/share/doc/qfjsbinding/examples/embedding /tmp/embedding
cd /tmp/embedding
step cmake -S . -B build -DCMAKE_BUILD_TYPE=Release 2>&1 | grep -v "^-- \(Detecting\|Check for working\)"
step cmake --build build
example ./build/embedding_example
step pkg-config --cflags --libs qfjsbinding
printf "\n$ c++ main.cc \$(pkg-config --cflags --libs qfjsbinding) -o embedding_example\n"
c++ main.cc $(pkg-config --cflags --libs qfjsbinding) -o embedding_example
example ./embedding_example
'
echo
echo "package-test: passed"
