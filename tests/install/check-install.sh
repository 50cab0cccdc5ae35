#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop user, and a distribution,
# gets: the instrument and its two companion programs in bin; the LV2 and VST3 plugin bundles in
# lib/lv2 and lib/vst3; the menu entry (accepted by
# desktop-file-validate) and an icon that really renders; AppStream metadata that appstreamcli
# accepts; a manual page for each program that man formats without a warning and that names
# every option the program's --help lists; the copyright file with the exact licence text; the
# changelog of this version; and nothing else.
#   check-install.sh BUILD_DIR SOURCE_DIR VERSION RELEASE_DATE
# A check whose program is missing is left out, saying so, and the test then ends as skipped
# (exit status 77) once every other check has passed; scripts/setup.sh --test installs them all.
set -euo pipefail
build="$1"
source_dir="$2"
version="$3"
release_date="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

fail() { echo "install.layout: $*" >&2; exit 1; }
skipped=()
# have PROGRAM DEBIAN_PACKAGE WHAT: true when the program is there, else notes the skipped check.
have() {
    command -v "$1" > /dev/null && return 0
    skipped+=("$3: $1 is not installed (Debian package $2)")
    return 1
}

install_log="$(cmake --install "$build" --prefix "$prefix" 2>&1)" || { echo "$install_log" >&2; fail "cmake --install failed"; }

# --- Programs --------------------------------------------------------------------------------------
programs=(Vorlune vorlune-inspect vorlune-render)
for program in "${programs[@]}"; do
    [ -f "$prefix/bin/$program" ] && [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing or not executable"
done
"$prefix/bin/vorlune-inspect" --help | grep -q 'Usage: vorlune-inspect' || fail "installed vorlune-inspect does not run"
"$prefix/bin/vorlune-render" --help | grep -q 'Usage: vorlune-render' || fail "installed vorlune-render does not run"
for program in vorlune-inspect vorlune-render; do
    [ "$("$prefix/bin/$program" --version)" = "$program $version" ] || fail "$program --version does not print \"$program $version\""
done

# --- Plugins ---------------------------------------------------------------------------------------
# The bundles land where hosts look, whole: module and manifests, found by lilv from there.
lv2="$prefix/lib/lv2/Vorlune.lv2"
vst3="$prefix/lib/vst3/Vorlune.vst3"
for file in "$lv2/Vorlune.so" "$lv2/manifest.ttl" "$lv2/dsp.ttl" "$lv2/ui.ttl" \
            "$vst3/Contents/x86_64-linux/Vorlune.so" "$vst3/Contents/Resources/moduleinfo.json"; do
    [ -s "$file" ] || fail "${file#"$prefix"/} is missing"
done
if have lv2ls lilv-utils "the installed LV2 bundle's listing"; then
    LV2_PATH="$prefix/lib/lv2" lv2ls | grep -qx 'https://vorlune.org/plugins/vorlune' || fail "lilv does not find the installed LV2 bundle"
fi

# --- Menu entry and icon -----------------------------------------------------------------------------
desktop="$prefix/share/applications/vorlune.desktop"
icon="$prefix/share/icons/hicolor/scalable/apps/vorlune.svg"
[ -f "$desktop" ] || fail "share/applications/vorlune.desktop is missing"
[ -f "$icon" ] || fail "share/icons/hicolor/scalable/apps/vorlune.svg is missing"

if have desktop-file-validate desktop-file-utils "the menu entry's validation"; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the menu entry"
fi
grep -qx 'Name=Vorlune' "$desktop" || fail "the entry is not named Vorlune"
grep -qE '^Categories=(.*;)?Audio;' "$desktop" || fail "the entry is not in the Audio category"
exec_program="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
[ -x "$prefix/bin/$exec_program" ] || fail "Exec=$exec_program is not an installed program"
[ "$(sed -n 's/^Icon=//p' "$desktop")" = vorlune ] || fail "Icon= does not name the installed icon"

# The icon must render as a desktop draws it: rsvg-convert is librsvg, which the desktops' icon
# loader (gdk-pixbuf) uses for SVG. The picture must be the size asked for and show a round drum
# with some detail: neither empty, nor a filled square, nor one flat colour.
grep -q '<svg' "$icon" || fail "the icon is not an SVG file"
if have rsvg-convert librsvg2-bin "the icon's rendering"; then
    rsvg-convert -w 64 -h 64 -f png -o "$work/icon.png" "$icon" || fail "the icon does not render"
    if have identify imagemagick "the check of the rendered icon's pixels"; then
        [ "$(identify -format '%w %h %m' "$work/icon.png")" = "64 64 PNG" ] || fail "the icon did not render to a 64x64 PNG"
        covered="$(convert "$work/icon.png" -alpha extract -format '%[fx:mean]' info:)"
        detail="$(convert "$work/icon.png" -alpha off -colorspace Gray -format '%[fx:standard_deviation]' info:)"
        awk -v c="$covered" 'BEGIN { exit !(c > 0.5 && c < 0.95) }' || fail "the rendered icon covers $covered of its square, not a round drum"
        awk -v d="$detail" 'BEGIN { exit !(d > 0.03) }' || fail "the rendered icon is one flat colour (deviation $detail)"
    fi
fi

# --- AppStream metadata --------------------------------------------------------------------------
metainfo="$prefix/share/metainfo/org.vorlune.Vorlune.metainfo.xml"
[ -f "$metainfo" ] || fail "share/metainfo/org.vorlune.Vorlune.metainfo.xml is missing"
if have appstreamcli appstream "the AppStream validation"; then
    appstreamcli validate --no-net "$metainfo" > "$work/appstream.log" 2>&1 \
        || { cat "$work/appstream.log" >&2; fail "appstreamcli rejects the metainfo file"; }
fi
grep -q '<launchable type="desktop-id">vorlune.desktop</launchable>' "$metainfo" || fail "the metainfo does not launch vorlune.desktop"
grep -q '<project_license>AGPL-3.0' "$metainfo" || fail "the metainfo does not name the AGPL"
newest="$(grep -m1 '<release ' "$metainfo")"
[[ "$newest" == *"version=\"$version\""* && "$newest" == *"date=\"$release_date\""* ]] \
    || fail "the newest release in the metainfo is not $version of $release_date: $newest"
for program in "${programs[@]}"; do
    grep -q "<binary>$program</binary>" "$metainfo" || fail "the metainfo does not provide $program"
done

# --- Manual pages --------------------------------------------------------------------------------
man1="$prefix/share/man/man1"
for page in vorlune vorlune-inspect vorlune-render; do
    [ -f "$man1/$page.1.gz" ] || fail "share/man/man1/$page.1.gz is missing"
    gzip -t "$man1/$page.1.gz" || fail "$page.1.gz is not a gzip file"
    zcat "$man1/$page.1.gz" | grep -q "^\.TH .* \"Vorlune $version\"" || fail "$page(1) is not the page of version $version"
done
[ "$(readlink "$man1/Vorlune.1.gz")" = vorlune.1.gz ] || fail "share/man/man1/Vorlune.1.gz does not lead to vorlune(1)"
if have man man-db "the manual pages' formatting"; then
    for page in vorlune vorlune-inspect vorlune-render; do
        # As Debian's lintian runs it: any message from groff is a fault of the page.
        warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man1/$page.1.gz" 2>&1 > /dev/null)" \
            || fail "man cannot format $page(1): $warnings"
        [ -z "$warnings" ] || fail "man warns about $page(1): $warnings"
        LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man1/$page.1.gz" 2> /dev/null | col -bx > "$work/$page.txt"
    done
    grep -qE '^ +Vorlune +- ' "$work/vorlune.txt" || fail "vorlune(1) does not name the program Vorlune"
    # Each companion's page explains every option its --help lists.
    for program in vorlune-inspect vorlune-render; do
        grep -qE "^ +$program +- " "$work/$program.txt" || fail "$program(1) does not name the program"
        for option in $("$prefix/bin/$program" --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
            grep -qe "$option" "$work/$program.txt" || fail "$program(1) does not explain $option, which its --help lists"
        done
    done
fi

# --- Licence and changelog -----------------------------------------------------------------------
copyright="$prefix/share/doc/vorlune/copyright"
[ -f "$copyright" ] || fail "share/doc/vorlune/copyright is missing"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file is not in Debian's machine-readable format"
head -n 1 "$source_dir/LICENSE" | grep -q 'GNU AFFERO GENERAL PUBLIC LICENSE' || fail "LICENSE is not the GNU AGPL"
# The stand-alone "License: AGPL-3" paragraph, its lines unindented and " ." as empty lines, is
# the LICENSE file, byte for byte.
awk 'BEGIN { RS = "" } /^License: AGPL-3\n/ { print; exit }' "$copyright" | tail -n +2 \
    | sed -e 's/^ //' -e 's/^\.$//' > "$work/copyright-agpl"
cmp -s "$work/copyright-agpl" "$source_dir/LICENSE" \
    || fail "the AGPL text in the copyright file differs from LICENSE: $(diff "$source_dir/LICENSE" "$work/copyright-agpl" | head -n 5)"
grep -qx 'License: AGPL-3+' "$copyright" || fail "the copyright file does not license Vorlune's own code"
upstream="$(sed -n 's/^Upstream-Contact: .*<\(.*\)>$/\1/p' "$copyright")"
grep -q "<update_contact>$upstream</update_contact>" "$metainfo" \
    || fail "the copyright file's Upstream-Contact ($upstream) is not the metainfo's update_contact"

changelog="$prefix/share/doc/vorlune/changelog.gz"
[ -f "$changelog" ] || fail "share/doc/vorlune/changelog.gz is missing"
zcat "$changelog" | head -n 1 | grep -q "^vorlune ($version) " || fail "the changelog's newest entry is not version $version"
signed="$(zcat "$changelog" | grep -m1 '^ -- ' | sed 's/.*>  //')"
[ "$(date -u -d "$signed" +%F)" = "$release_date" ] || fail "the changelog's newest entry is of $signed, not $release_date"

# --- Nothing else ----------------------------------------------------------------------------------
# Other install rules may add files; name them here, so that an accidental install shows up.
expected='bin/(Vorlune|vorlune-inspect|vorlune-render)
share/applications/vorlune\.desktop
share/icons/hicolor/scalable/apps/vorlune\.svg
share/metainfo/org\.vorlune\.Vorlune\.metainfo\.xml
share/man/man1/(vorlune|vorlune-inspect|vorlune-render|Vorlune)\.1\.gz
share/doc/vorlune/(copyright|changelog\.gz)
lib/lv2/Vorlune\.lv2/(Vorlune\.so|manifest\.ttl|dsp\.ttl|ui\.ttl)
lib/vst3/Vorlune\.vst3/Contents/(x86_64-linux/Vorlune\.so|Resources/moduleinfo\.json)'
extra="$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | grep -vxE "$(paste -sd '|' <<< "$expected")" || true)"
[ -z "$extra" ] || echo "install.layout: also installed: $extra"

if [ ${#skipped[@]} -gt 0 ]; then
    printf 'skipped: %s\n' "${skipped[@]}"
    exit 77
fi
echo "install.layout: ok ($prefix)"
