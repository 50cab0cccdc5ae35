#!/usr/bin/env bash
# Fetches JUCE 8's module sources (Debian trixie's arch-independent juce-modules-source-data)
# into a user cache, without touching the system's apt configuration: apt runs with a private
# sources list, state and cache folder. Prints the modules folder on stdout.
set -euo pipefail

version="8.0.6"
cache="${VORLUNE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorlune}"
dest="$cache/juce-$version"
modules="$dest/usr/share/juce/modules"

if [ -f "$modules/juce_core/juce_core.h" ]; then
    echo "$modules"
    exit 0
fi

work="$cache/apt-trixie"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/etc" "$work/debs"

# Same archive as the system's own sources, just another suite.
uri="$("$(dirname "$0")/debian-archive-uri.sh")"

echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri trixie main" > "$work/etc/sources.list"
aptopts=(-o "Dir::Etc::sourcelist=$work/etc/sources.list" -o "Dir::Etc::sourceparts=-"
         -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
         -o "APT::Get::List-Cleanup=0" -o "APT::Sandbox::User=root")

echo "fetch-juce: downloading juce-modules-source-data ($version) from Debian trixie" >&2
apt-get -qq "${aptopts[@]}" update >&2
(cd "$work/debs" && apt-get -qq "${aptopts[@]}" download "juce-modules-source-data=$version*" >&2)
deb=$(ls "$work/debs"/juce-modules-source-data_"$version"*_all.deb | head -n 1)

rm -rf "$dest.partial"
mkdir -p "$dest.partial"
dpkg-deb -x "$deb" "$dest.partial"
rm -rf "$dest"
mv "$dest.partial" "$dest"
echo "$modules"
