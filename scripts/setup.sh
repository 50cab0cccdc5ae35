#!/usr/bin/env bash
# Installs what building and testing Vorlune needs on a fresh Debian 12 machine (only the packages
# that are missing), then makes sure JUCE 8's module sources are in the cache.
#   scripts/setup.sh          what the instrument needs to build and run
#   scripts/setup.sh --test   also what the tests and benchmarks need
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

# Building and running; file: cpack's Debian generator needs it to find the programs whose
# libraries become the package's dependencies; libflac-dev: JUCE's FLAC reader is built on it.
packages=(build-essential cmake ninja-build pkg-config ccache file
          libasound2-dev libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev zlib1g-dev libflac-dev
          libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
          zenity fonts-dejavu-core)
if [ "${1:-}" = "--test" ]; then
    # Test and benchmark libraries; clang and its runtimes for the sanitizer and fuzzer builds.
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev libsndfile1-dev
               clang libclang-rt-14-dev llvm)
    # The end-to-end tests: a private X server, a window manager, window control, screenshots,
    # python3 to pace and analyse the recorded sound; x11-utils, alsa-utils and sox to look
    # into a run by hand.
    packages+=(xvfb xdotool imagemagick openbox x11-utils wmctrl alsa-utils sox python3)
    # The sample formats' test encodes the same notes as WAV, FLAC and AIFF with Debian's own
    # encoders: flac for FLAC, sox (above) for AIFF; the FLAC load benchmark times flac -d.
    packages+=(flac)
    # The install and package tests: desktop-file-validate checks the menu entry, rsvg-convert
    # renders the icon (ImageMagick alone has no SVG reader), appstreamcli validates the AppStream
    # metainfo, man checks the manual pages, lintian checks the Debian package.
    packages+=(desktop-file-utils librsvg2-bin appstream man-db lintian)
    # The plugins in outside hosts: lilv's tools and the LV2 specification's own bundles, serdi
    # to read the plugin's Turtle, jalv under a dummy JACK server.
    packages+=(lilv-utils lv2-dev serdi jalv jackd2)
    # jalv.qt5 shows a plugin's X11 editor through suil's Qt module, which needs Qt's X11 extras
    # (only recommended by suil, and recommendations are not installed here).
    packages+=(libqt5x11extras5)
    # Ardour without a GUI (ardour7-lua and its VST3 scanner); its one recommendation, the video
    # timeline, is not needed.
    packages+=(ardour)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}" >&2
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

"$here/fetch-juce.sh" > /dev/null
