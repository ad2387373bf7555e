#!/usr/bin/env bash
# Makes the Debian package from a release build (scripts/package.sh) and
# checks it: its name, version and architecture; exactly the installed files,
# with their modes; Depends computed from the linked libraries (versioned, by
# dpkg-shlibdeps) plus the packages loaded at run time; and a program that
# holds no path into the source tree it was built from.
# Usage: package_contents.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
src="$(realpath "$1")"
build="$2"
version="$3"
if ! command -v dpkg-deb >/dev/null; then
  echo "SKIP: no dpkg-deb"
  exit 77
fi

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

deb=$(bash "$src/scripts/package.sh" --no-setup "$build" | tail -n1)
[ -f "$deb" ] || fail "scripts/package.sh made no package ($deb)"
echo "package: $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orvika ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version-1" ] || fail "Version: $(field Version), expected $version-1"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ "$(basename "$deb")" = "orvika_${version}-1_$(dpkg --print-architecture).deb" ] || fail "file name $(basename "$deb")"

expected="-rwxr-xr-x ./usr/bin/orvika
-rw-r--r-- ./usr/share/applications/orvika.desktop
-rw-r--r-- ./usr/share/icons/hicolor/128x128/apps/orvika.png
-rw-r--r-- ./usr/share/icons/hicolor/16x16/apps/orvika.png
-rw-r--r-- ./usr/share/icons/hicolor/256x256/apps/orvika.png
-rw-r--r-- ./usr/share/icons/hicolor/32x32/apps/orvika.png
-rw-r--r-- ./usr/share/icons/hicolor/48x48/apps/orvika.png
-rw-r--r-- ./usr/share/icons/hicolor/64x64/apps/orvika.png
-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/orvika.svg
-rw-r--r-- ./usr/share/metainfo/orvika.metainfo.xml"
# Regular files only (directories are dpkg's to create and remove), as
# "mode path", all owned by root.
listing=$(dpkg-deb -c "$deb")
echo "$listing"
owners=$(echo "$listing" | awk '{print $2}' | sort -u)
[ "$owners" = root/root ] || fail "owners other than root/root: $owners"
files=$(echo "$listing" | awk '$1 !~ /^d/ {print $1, $6}' | sort -k2)
[ "$files" = "$expected" ] || fail "the package's files differ from the expected ones:
$(diff <(echo "$expected") <(echo "$files") || true)"

depends=$(field Depends)
echo "Depends: $depends"
recommends=$(field Recommends)
echo "Recommends: $recommends"
# One alternative group per line, spaces removed: "libc6(>=2.34)".
groups=$(echo "$depends" | tr ',' '\n' | tr -d ' ')
has_group() { echo "$groups" | grep -Eq "$1"; }
for lib in libc6 libstdc\\+\\+6 libqt6core6 libqt6gui6 libqt6widgets6 libgstreamer1.0-0 \
  libgstreamer-plugins-base1.0-0 libglib2.0-0; do
  has_group "^${lib}\\(>=[^)]+\\)$" || fail "Depends lacks a versioned $lib (dpkg-shlibdeps)"
done
for pkg in gstreamer1.0-plugins-base gstreamer1.0-plugins-good; do
  has_group "^${pkg}$" || fail "Depends lacks $pkg"
done
has_group "^fonts-wqy-microhei(\\||$)" || fail "Depends lacks fonts-wqy-microhei"
! has_group "lib(asan|ubsan|gtest|gmock|benchmark)" || fail "Depends names a sanitizer or test library"
echo "$recommends" | grep -q gstreamer1.0-pipewire || fail "Recommends lacks gstreamer1.0-pipewire"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
! grep -q --binary-files=text -F "$src" "$root/usr/bin/orvika" ||
  fail "the packaged program names its source tree ($src)"
! grep -q --binary-files=text -F "$(realpath "$build")" "$root/usr/bin/orvika" ||
  fail "the packaged program names its build tree"
if readelf -d "$root/usr/bin/orvika" | grep -Eq 'R(UN)?PATH'; then
  fail "the packaged program carries a run path: $(readelf -d "$root/usr/bin/orvika" | grep -E 'R(UN)?PATH')"
fi
echo "PASS"
