#!/usr/bin/env bash
# Prints the address of the Debian archive that this machine's own apt sources use, so that the
# scripts that fetch from another suite, or build a fresh Debian root, use the same archive and
# never name a host themselves.
set -euo pipefail

uri=""
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uri=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" { for (i = 2; i <= NF; ++i) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)
fi
[ -n "$uri" ] || { echo "debian-archive-uri: cannot find the Debian archive address in /etc/apt" >&2; exit 1; }
echo "$uri"
