#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and builds consumers against
# it as users do: with CMake's find_package, with pkg-config, and with the
# library as a subproject; then makes the Debian package and the tarball,
# installs the package into a private root and runs what it holds.
#
#   tools/test_install.sh <configured and built build directory>
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: test_install.sh BUILD_DIR}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cc=${CC:-cc}

say() { printf '%s\n' "-- $*"; }

say "install into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
# The library directory is lib/ or, for a /usr prefix on Debian, lib/<triplet>/.
pcfile=$(find "$prefix" -name veskap32.pc | head -n 1)
[ -n "$pcfile" ] || { echo "not installed: veskap32.pc"; exit 1; }
libdir=$(dirname "$(dirname "$pcfile")")
for f in "$prefix/include/veskap32/veskap32.h" "$libdir/cmake/veskap32/veskap32Config.cmake" "$libdir/libveskap32.so"; do
  [ -f "$f" ] || { echo "not installed: $f"; exit 1; }
done
soname=$(objdump -p "$libdir"/libveskap32.so | awk '$1 == "SONAME" {print $2}')
[ "$soname" = "libveskap32.so.2" ] || { echo "unexpected SONAME: $soname"; exit 1; }

# cmake_consumer NAME -DVAR=VALUE...: configures, builds and runs the CMake
# consumer in tests/install/NAME.
cmake_consumer() {
  local name=$1; shift
  cmake -S "$src/tests/install/$name" -B "$work/$name" -G Ninja "$@" >/dev/null
  cmake --build "$work/$name" >/dev/null
  "$work/$name/consumer"
}

say "consumer with find_package"
cmake_consumer cmake_consumer -DCMAKE_PREFIX_PATH="$prefix"

say "consumer with pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046
"$cc" -Wall -Wextra -Werror -o "$work/pc_consumer" "$src/tests/install/consumer.c" \
  $(pkg-config --cflags --libs veskap32) -Wl,-rpath,"$(pkg-config --variable=libdir veskap32)"
"$work/pc_consumer"

say "consumer with the library as a subproject"
cmake_consumer subproject_consumer -DVESK_SOURCE_DIR="$src"

say "Debian package and tarball"
(cd "$build" && cpack -G "DEB;TGZ" -B "$work/packages" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/packages/*.deb)
ls "$work"/packages/*.tar.gz >/dev/null
# A private root with its own package database: the package installs as it
# would on a system, without touching this machine's.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: > "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless \
  --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
dpkg --root="$root" -s veskap32 | grep -q '^Status: install ok installed'
libdir=$(dirname "$(find "$root" -name 'libveskap32.so.2' | head -n 1)")
if [ -x "$root/usr/bin/vesk" ]; then
  LD_LIBRARY_PATH=$libdir "$root/usr/bin/vesk" --version
  [ -f "$root/usr/share/man/man1/vesk.1" ] || { echo "the package lacks the manual page"; exit 1; }
fi
"$cc" -o "$work/deb_consumer" "$src/tests/install/consumer.c" -I"$root/usr/include/veskap32" \
  -L"$libdir" -lveskap32 -Wl,-rpath,"$libdir"
"$work/deb_consumer"
say "install, consumers and packages work"
