#!/usr/bin/env bash
# Builds the Debian package with cpack and checks it: the programs, menu entry and icon under
# /usr, and the runtime libraries declared as dependencies (dpkg-shlibdeps plus the X11
# libraries that JUCE opens at run time).
#   check-package.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "install.debian-package: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") > "$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }

shopt -s nullglob
debs=("$work"/out/vorlune_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one vorlune_*.deb, found ${#debs[@]}"
deb="${debs[0]}"

[ "$(dpkg-deb -f "$deb" Package)" = vorlune ] || fail "the package is not named vorlune"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libasound2 libfreetype6 libfontconfig1 libx11-6 libxext6; do
    grep -qE "(^|, )$library( |,|$)" <<< "$depends" || fail "Depends lacks $library: $depends"
done

contents="$(dpkg-deb -c "$deb")"
for path in ./usr/bin/Vorlune ./usr/bin/vorlune-inspect ./usr/bin/vorlune-render \
            ./usr/share/applications/vorlune.desktop ./usr/share/icons/hicolor/scalable/apps/vorlune.svg; do
    grep -qF " $path" <<< "$contents" || fail "the package lacks $path"
done

# The packaged companions run.
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/vorlune-inspect" --help | grep -q 'Usage: vorlune-inspect' || fail "packaged vorlune-inspect does not run"

echo "install.debian-package: ok ($(basename "$deb"); Depends: $depends)"
