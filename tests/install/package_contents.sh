#!/usr/bin/env bash
# Makes the Debian package from a release build (scripts/package.sh) and
# checks it: its name, version and architecture; exactly the installed files,
# with their modes; Depends computed from the linked libraries (versioned, by
# dpkg-shlibdeps) plus the packages loaded at run time; a copyright file with
# LICENSE's text and a changelog for this version; a program that holds no
# path into the source tree it was built from; and no lintian error or
# warning, where lintian is installed.
# Usage: package_contents.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
src="$(realpath "$1")"
build="$2"
version="$3"
if ! command -v dpkg-deb >/dev/null; then
  # the test command (ORVIKA_TESTS_STRICT=1) has it installed: no skip there
  [ "${ORVIKA_TESTS_STRICT:-}" != 1 ] || { echo "FAIL: could not run: no dpkg-deb (scripts/setup.sh installs dpkg-dev)" >&2; exit 1; }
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
-rw-r--r-- ./usr/share/doc/orvika/changelog.Debian.gz
-rw-r--r-- ./usr/share/doc/orvika/copyright
-rw-r--r-- ./usr/share/icons/hicolor/128x128/apps/orvika.png
-rw-r--r-- ./usr/share/icons/hicolor/16x16/apps/orvika.png
-rw-r--r-- ./usr/share/icons/hicolor/256x256/apps/orvika.png
-rw-r--r-- ./usr/share/icons/hicolor/32x32/apps/orvika.png
-rw-r--r-- ./usr/share/icons/hicolor/48x48/apps/orvika.png
-rw-r--r-- ./usr/share/icons/hicolor/64x64/apps/orvika.png
-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/orvika.svg
-rw-r--r-- ./usr/share/lintian/overrides/orvika
-rw-r--r-- ./usr/share/man/man1/orvika.1.gz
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
recommended=$(tr ',' '\n' <<<"$recommends" | tr -d ' ')
for pkg in gstreamer1.0-pipewire qt6-wayland; do
  grep -qx "$pkg" <<<"$recommended" || fail "Recommends lacks $pkg"
done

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

doc="$root/usr/share/doc/orvika"
head -n1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format: $(head -n1 "$doc/copyright")"
grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$src/LICENSE")" "$doc/copyright" ||
  fail "the copyright file's holder is not LICENSE's"
# The licence field's text, indentation and " ." lines undone, is LICENSE's
# from "Permission" on.
licence=$(sed -n '/^License: /,/^[^ ]/{/^ /p}' "$doc/copyright" | sed 's/^ //; s/^\.$//')
[ "$licence" = "$(sed -n '/^Permission/,$p' "$src/LICENSE")" ] ||
  fail "the copyright file's licence text differs from LICENSE:
$(diff <(sed -n '/^Permission/,$p' "$src/LICENSE") <(echo "$licence") || true)"
changelog=$(zcat "$doc/changelog.Debian.gz")
[[ ${changelog%%$'\n'*} == "orvika ($version-1) "* ]] ||
  fail "the changelog's first entry is not for $version-1: ${changelog%%$'\n'*}"
man_text=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/orvika.1.gz" 2>&1 >/dev/null)
[ -z "$man_text" ] || fail "man warns about the packaged manual page: $man_text"

if command -v lintian >/dev/null; then
  # Info tags are shown and allowed; each one left is explained where the
  # package is made (cmake/packaging.cmake) or overridden with its reason
  # (data/lintian/orvika).
  lint_status=0
  lint=$(lintian --display-info --fail-on error,warning "$deb" 2>&1) || lint_status=$?
  echo "$lint" | grep -v 'running with root privileges' || true
  [ "$lint_status" = 0 ] || fail "lintian found errors or warnings (status $lint_status)"
elif [ "${ORVIKA_TESTS_STRICT:-}" = 1 ]; then
  fail "lintian is not installed (scripts/setup.sh installs it): the package is not checked with it"
else
  echo "lintian is not installed: the package is not checked with it"
fi
echo "PASS"
