#!/usr/bin/env bash
# Runs one of the README's commands as a newcomer would: on a Debian 12 system that has never seen
# Vorlune, in a fresh clone of the committed sources. A machine that developers use gathers
# packages and caches that hide a missing install step; this root has none of them.
#
#   sudo scripts/test-fresh-root.sh          ./scripts/test.sh, the test command (the default)
#   sudo scripts/test-fresh-root.sh run      ./scripts/run.sh, then the README's commands that
#                                            follow it: the companions, cmake --install, cpack,
#                                            and installing that package with apt
#
# Each run starts from a bare `debootstrap --variant=minbase bookworm` root (made once and kept
# as a tarball, VORLUNE_FRESH_VARIANT chooses another variant), gets this machine's Debian apt
# sources, and a `git clone` of HEAD: uncommitted changes are not part of it, and nothing of
# this machine's build folders, ccache or ~/.cache/vorlune is. Everything inside is cold: apt
# downloads every package, fetch-juce downloads JUCE, ccache starts empty. The command runs as
# root under chroot in private mount and process namespaces (/proc, /sys, a minimal /dev with
# /dev/shm and /dev/pts): nothing stays mounted or running when it ends, or when this script is
# stopped. Prints the wall time of every stage.
#
#   VORLUNE_TEST_STAGES      handed to test.sh (e.g. "release" for the first stage alone)
#   VORLUNE_FRESH_ROOT       working folder (default /var/tmp/vorlune-fresh-root); holds the base
#                            tarball, the root of the last run and its log
#   VORLUNE_FRESH_VARIANT    debootstrap variant of the base system (default minbase)
#   VORLUNE_FRESH_KEEP=1     keep the root after the run, to look around in it
# Needs root, debootstrap (installed here when missing), some GB of disk (2.5 GB once set up, plus
# the build folders), network access to the Debian archive, and about an hour for a full test
# run on two cores.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
command="${1:-test}"
case "$command" in
    test | run) ;;
    *) echo "usage: $0 [test|run]" >&2; exit 2 ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "test-fresh-root: needs root (debootstrap, chroot, mount)" >&2; exit 2; }

work="${VORLUNE_FRESH_ROOT:-/var/tmp/vorlune-fresh-root}"
variant="${VORLUNE_FRESH_VARIANT:-minbase}"
base="$work/bookworm-$variant.tar"
rootfs="$work/root"
log="$work/$command.log"
mkdir -p "$work"

say() { echo "test-fresh-root: $*" | tee -a "$log" >&2; }
took() { say "$1 took $2 s"; }

# Removes a folder only when nothing is mounted inside it: the mounts live in a private mount
# namespace that is gone by now, but a crashed run must never take a bind-mounted /dev with it.
remove_tree() {
    local tree="$1"
    [ -e "$tree" ] || return 0
    if awk -v t="$tree" '$2 == t || index($2, t "/") == 1 { found = 1 } END { exit !found }' /proc/mounts; then
        echo "test-fresh-root: something is still mounted under $tree; not removing it" >&2
        exit 1
    fi
    rm -rf --one-file-system "$tree"
}

: > "$log"
if [ -n "$(git -C "$repo" status --porcelain)" ]; then
    say "note: uncommitted changes in $repo are not part of this run (it clones HEAD)"
fi
say "$command in a fresh Debian 12 root at $rootfs; the full log is $log"

# --- The base system: debootstrap once, then a fresh copy for every run --------------------------
if ! command -v debootstrap > /dev/null; then
    say "installing debootstrap"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >&2
fi
archive="$("$repo/scripts/debian-archive-uri.sh")"

start=$SECONDS
if [ ! -f "$base" ]; then
    say "debootstrap --variant=$variant bookworm from $archive"
    remove_tree "$work/base.partial"
    # In a mount namespace of its own: what debootstrap mounts inside the new root goes with it.
    unshare --mount --propagation private -- \
        debootstrap --variant="$variant" bookworm "$work/base.partial" "$archive" >> "$log" 2>&1 \
        || { say "debootstrap failed (see $log)"; exit 1; }
    tar -C "$work/base.partial" -cf "$base.partial" .
    mv "$base.partial" "$base"
    remove_tree "$work/base.partial"
fi
remove_tree "$rootfs"
mkdir -p "$rootfs"
tar -C "$rootfs" -xpf "$base"
took "base system (debootstrap or the kept tarball)" $((SECONDS - start))

# Debian's archive as this machine reaches it (with its updates and security suites), and its
# name server; nothing else of this machine.
rm -f "$rootfs/etc/apt/sources.list"
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    cp /etc/apt/sources.list.d/debian.sources "$rootfs/etc/apt/sources.list.d/"
else
    cp /etc/apt/sources.list "$rootfs/etc/apt/sources.list"
fi
cp -L /etc/resolv.conf "$rootfs/etc/resolv.conf"

git clone -q "$repo" "$rootfs/root/vorlune"
say "sources: $(git -C "$rootfs/root/vorlune" log -1 --format='%h %s')"

# --- What runs inside ----------------------------------------------------------------------------
if [ "$command" = test ]; then
    cat > "$rootfs/root/fresh-run.sh" << 'INNER'
set -uo pipefail
cd /root/vorlune
./scripts/test.sh
INNER
else
    cat > "$rootfs/root/fresh-run.sh" << 'INNER'
set -uo pipefail
cd /root/vorlune
failed=0
check() { # label, command...: runs one README command, says how it went
    local label="$1" start=$SECONDS status
    shift
    "$@"
    status=$?
    echo "fresh-run: $label took $((SECONDS - start)) s (status $status)" >&2
    [ "$status" -eq 0 ] || { echo "fresh-run: $label FAILED" >&2; failed=1; }
}
# There is no display here: run.sh builds and makes the demo set, then says why it cannot start.
start=$SECONDS
./scripts/run.sh > /root/run.out 2>&1
status=$?
cat /root/run.out
echo "fresh-run: run.sh took $((SECONDS - start)) s (status $status)" >&2
if [ "$status" -ne 1 ] || ! grep -q "there is no graphical display" /root/run.out; then
    echo "fresh-run: run.sh FAILED" >&2
    exit 1
fi
check "vorlune-inspect on the demo set" build/app/tools/vorlune-inspect build/app/demo-samples
check "vorlune-render --help" build/app/tools/vorlune-render --help
check "cmake --install" cmake --install build/app --prefix /root/.local
check "cpack -G DEB" sh -c 'cd build/app && cpack -G DEB'
check "apt-get install of the package" sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./build/app/vorlune_*.deb'
check "the installed vorlune-inspect" sh -c '/usr/bin/vorlune-inspect --help | grep -q "Usage: vorlune-inspect"'
[ "$failed" -eq 0 ] && echo "fresh-run: all passed"
exit "$failed"
INNER
fi

# Private mount and process namespaces: every mount below ends with the command, and when its
# first process ends (or this script is stopped) every process left inside is killed with it.
start=$SECONDS
set +e
unshare --mount --pid --fork --kill-child --propagation private -- /bin/bash -euo pipefail -c '
    r="$1"
    shift
    mount -t proc proc "$r/proc" # mounted after the fork, it shows the new process namespace
    mount -t sysfs -o ro sysfs "$r/sys"
    mount -t tmpfs -o mode=755,nosuid dev "$r/dev"
    for node in null zero full random urandom tty; do
        touch "$r/dev/$node"
        mount --bind "/dev/$node" "$r/dev/$node"
    done
    mkdir -p "$r/dev/pts" "$r/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$r/dev/pts"
    ln -s pts/ptmx "$r/dev/ptmx"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$r/dev/shm"
    ln -s /proc/self/fd "$r/dev/fd"
    ln -s /proc/self/fd/0 "$r/dev/stdin"
    ln -s /proc/self/fd/1 "$r/dev/stdout"
    ln -s /proc/self/fd/2 "$r/dev/stderr"
    exec nice -n 10 chroot "$r" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" /bin/bash /root/fresh-run.sh
' fresh-root "$rootfs" ${VORLUNE_TEST_STAGES:+VORLUNE_TEST_STAGES="$VORLUNE_TEST_STAGES"} < /dev/null > >(tee -a "$log") 2>&1 &
inside=$!
trap 'kill -KILL "$inside" 2> /dev/null; wait "$inside" 2> /dev/null' INT TERM HUP
wait "$inside"
status=$?
trap - INT TERM HUP
set -e
total=$((SECONDS - start))

# --- Summary: the wall time of every stage, what was skipped and why, the verdict ----------------
{
    echo
    echo "test-fresh-root: summary of the cold run of the $command command ($variant bookworm, $(nproc) cores):"
    grep -E '^test-fresh-root: base system|^(test\.sh|fresh-run): .* took [0-9]+ s' "$log" | sed 's/^/  /' || true
    grep -E '^test\.sh: skipped' "$log" | sed 's/^/  /' || true
    echo "  everything in the root took $total s"
    grep -E '^(test\.sh|fresh-run): (all passed|failed|.* FAILED)' "$log" | sed 's/^/  /' || true
    echo "  exit status $status"
} | tee -a "$log.summary" >&2
cat "$log.summary" >> "$log"
rm -f "$log.summary"

[ "${VORLUNE_FRESH_KEEP:-0}" = 1 ] || remove_tree "$rootfs"
exit "$status"
