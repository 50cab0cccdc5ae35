#!/usr/bin/env bash
# Builds the Debian package with cpack and checks it: the programs, menu entry, icon, AppStream
# metadata, manual pages, copyright and changelog under /usr; the runtime libraries declared as
# dependencies (dpkg-shlibdeps plus the X11 libraries that JUCE opens at run time); the configured
# maintainer; and Debian's own checker, lintian, which must report no error (its warnings are
# listed).
#   check-package.sh BUILD_DIR MAINTAINER
# Without the programs that cpack's Debian generator needs the test is skipped (exit status 77);
# without lintian everything else is checked first, then it ends as skipped. scripts/setup.sh
# --test installs them all.
set -euo pipefail
build="$1"
maintainer="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "install.debian-package: $*" >&2; exit 1; }
skip() { echo "skipped: $*"; exit 77; }

# cpack's Debian generator: dpkg-deb packs, dpkg-shlibdeps finds the libraries, file finds the
# programs among the installed files.
command -v dpkg-deb > /dev/null || skip "dpkg-deb is not installed (Debian package dpkg)"
command -v dpkg-shlibdeps > /dev/null || skip "dpkg-shlibdeps is not installed (Debian package dpkg-dev)"
command -v file > /dev/null || skip "file is not installed (Debian package file)"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") > "$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }

shopt -s nullglob
debs=("$work"/out/vorlune_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one vorlune_*.deb, found ${#debs[@]}"
deb="${debs[0]}"

[ "$(dpkg-deb -f "$deb" Package)" = vorlune ] || fail "the package is not named vorlune"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] || fail "the maintainer is $(dpkg-deb -f "$deb" Maintainer), not $maintainer"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libasound2 libfreetype6 libfontconfig1 libflac12 libx11-6 libxext6; do
    grep -qE "(^|, )$library( |,|$)" <<< "$depends" || fail "Depends lacks $library: $depends"
done

contents="$(dpkg-deb -c "$deb")"
for path in ./usr/bin/Vorlune ./usr/bin/vorlune-inspect ./usr/bin/vorlune-render \
            ./usr/share/applications/vorlune.desktop ./usr/share/icons/hicolor/scalable/apps/vorlune.svg \
            ./usr/share/metainfo/org.vorlune.Vorlune.metainfo.xml \
            ./usr/share/man/man1/vorlune.1.gz ./usr/share/man/man1/vorlune-inspect.1.gz \
            ./usr/share/man/man1/vorlune-render.1.gz ./usr/share/man/man1/Vorlune.1.gz \
            ./usr/share/doc/vorlune/copyright ./usr/share/doc/vorlune/changelog.gz \
            ./usr/lib/lv2/Vorlune.lv2/Vorlune.so ./usr/lib/lv2/Vorlune.lv2/manifest.ttl ./usr/lib/lv2/Vorlune.lv2/dsp.ttl \
            ./usr/lib/vst3/Vorlune.vst3/Contents/x86_64-linux/Vorlune.so ./usr/lib/vst3/Vorlune.vst3/Contents/Resources/moduleinfo.json; do
    grep -qF " $path" <<< "$contents" || fail "the package lacks $path"
done

# The packaged companions run.
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/vorlune-inspect" --help | grep -q 'Usage: vorlune-inspect' || fail "packaged vorlune-inspect does not run"

# lintian: no error; its warnings are shown, for whoever looks after the packaging.
command -v lintian > /dev/null || skip "lintian is not installed (Debian package lintian); every other check passed"
set +e
lintian --fail-on error --display-level '>=warning' "$deb" > "$work/lintian.log" 2>&1
status=$?
set -e
sed 's/^/install.debian-package: lintian: /' "$work/lintian.log"
[ "$status" -eq 0 ] || fail "lintian reports errors (status $status)"

echo "install.debian-package: ok ($(basename "$deb"); Depends: $depends)"
