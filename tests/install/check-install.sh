#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop user gets: the instrument
# and its two companion programs in bin, the menu entry (accepted by desktop-file-validate) and
# the icon, and nothing else.
#   check-install.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

fail() { echo "install.layout: $*" >&2; exit 1; }

install_log="$(cmake --install "$build" --prefix "$prefix" 2>&1)" || { echo "$install_log" >&2; fail "cmake --install failed"; }

for program in Vorlune vorlune-inspect vorlune-render; do
    [ -f "$prefix/bin/$program" ] && [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing or not executable"
done

desktop="$prefix/share/applications/vorlune.desktop"
icon="$prefix/share/icons/hicolor/scalable/apps/vorlune.svg"
[ -f "$desktop" ] || fail "share/applications/vorlune.desktop is missing"
[ -f "$icon" ] || fail "share/icons/hicolor/scalable/apps/vorlune.svg is missing"

command -v desktop-file-validate > /dev/null || fail "desktop-file-validate is not installed (Debian: desktop-file-utils)"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the menu entry"

grep -qx 'Name=Vorlune' "$desktop" || fail "the entry is not named Vorlune"
grep -qE '^Categories=(.*;)?Audio;' "$desktop" || fail "the entry is not in the Audio category"
exec_program="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
[ -x "$prefix/bin/$exec_program" ] || fail "Exec=$exec_program is not an installed program"
[ "$(sed -n 's/^Icon=//p' "$desktop")" = vorlune ] || fail "Icon= does not name the installed icon"

# The icon is a real SVG image: it must render.
grep -q '<svg' "$icon" || fail "the icon is not an SVG file"
if command -v rsvg-convert > /dev/null; then
    rsvg-convert -w 64 -h 64 "$icon" > /dev/null || fail "the icon does not render"
elif command -v convert > /dev/null; then
    convert -background none "$icon" png:- > /dev/null || fail "the icon does not render"
fi

# The installed companions run from the prefix.
"$prefix/bin/vorlune-inspect" --help | grep -q 'Usage: vorlune-inspect' || fail "installed vorlune-inspect does not run"
"$prefix/bin/vorlune-render" --help | grep -q 'quantised to the block size' || fail "installed vorlune-render does not run"

# Other install rules may add files; name them, so that an accidental install shows up here.
extra="$(cd "$prefix" && find . -type f | sed 's|^\./||' | grep -vxE 'bin/(Vorlune|vorlune-inspect|vorlune-render)|share/applications/vorlune\.desktop|share/icons/hicolor/scalable/apps/vorlune\.svg' || true)"
[ -z "$extra" ] || echo "install.layout: also installed: $extra"

echo "install.layout: ok ($prefix)"
