#!/bin/sh
# Zandori setup program for Linux. make-linux-setup.sh appends the launcher's
# files as a gzip'd tar after the marker line at the end of this script.
#
#   zandori-setup [/P | /S] [/R] [/UPDATE] [/ARGS launcher arguments...]
#
# /P, /S     passive or silent: no questions are asked either way; /S also
#            keeps the progress lines off the terminal
# /R         start the launcher once it is installed
# /UPDATE    the running launcher handed over to us: wait until it has exited
# /ARGS      everything after it is passed to the started launcher verbatim
#
# Layout, per user: $ROOT/versions/<version>-<unique>/ holds one complete
# launcher; $ROOT/current is a symbolic link to the one in use, replaced with
# a single rename, so a failed or interrupted install leaves the old launcher
# runnable. $BIN/zandori links to $ROOT/current/zandori.
#   ROOT = $ZANDORI_INSTALL_ROOT, or ${XDG_DATA_HOME:-$HOME/.local/share}/zandori-launcher
#   BIN  = $ZANDORI_BIN_DIR, or $HOME/.local/bin
set -eu

VERSION='@VERSION@'
ROOT="${ZANDORI_INSTALL_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/zandori-launcher}"
BIN="${ZANDORI_BIN_DIR:-$HOME/.local/bin}"
WAIT_SECONDS="${ZANDORI_SETUP_WAIT_SECONDS:-60}"

quiet=0
relaunch=0
update=0
while [ $# -gt 0 ]; do
    case "$1" in
        /P) ;;
        /S) quiet=1 ;;
        /R) relaunch=1 ;;
        /UPDATE) update=1 ;;
        /ARGS) shift; break ;;
        *) echo "zandori-setup: unknown switch $1" >&2; exit 2 ;;
    esac
    shift
done

say() {
    [ "$quiet" = 1 ] || echo "zandori-setup: $*"
    mkdir -p "$ROOT" 2>/dev/null && echo "$(date -u '+%Y-%m-%dT%H:%M:%SZ') $*" >> "$ROOT/setup.log" 2>/dev/null || true
}

# Any process whose executable lives under $ROOT/versions is a launcher of ours.
launcher_running() {
    for exe in /proc/[0-9]*/exe; do
        target=$(readlink "$exe" 2>/dev/null) || continue
        case "$target" in "$ROOT"/versions/*) return 0 ;; esac
    done
    return 1
}

if [ "$update" = 1 ]; then
    # The old launcher ends right after starting us. Another copy may keep
    # running (there is no single-instance guard); its files stay in place,
    # so after the wait the install goes ahead anyway.
    waited=0
    while launcher_running && [ "$waited" -lt "$((WAIT_SECONDS * 10))" ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
fi

say "installing $VERSION into $ROOT"
mkdir -p "$ROOT/versions"
staging=$(mktemp -d "$ROOT/versions/.staging-XXXXXX")
cleanup() { rm -rf "$staging"; }
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

payload_line=$(awk '/^__ZANDORI_PAYLOAD_BELOW__$/ { print NR + 1; exit }' "$0")
if ! tail -n "+$payload_line" "$0" | tar -xzf - -C "$staging" || [ ! -x "$staging/zandori" ]; then
    say "install of $VERSION failed: the package is incomplete; the installed launcher is unchanged"
    exit 1
fi

final="$ROOT/versions/$VERSION-${staging##*.staging-}"
mv "$staging" "$final"
trap - EXIT
# rename(2) replaces the link in one step: readers see the old or the new one.
ln -s "versions/${final##*/}" "$ROOT/.current-$$"
if ! mv -T "$ROOT/.current-$$" "$ROOT/current"; then
    rm -f "$ROOT/.current-$$"
    rm -rf "$final"
    say "install of $VERSION failed: could not switch to it; the installed launcher is unchanged"
    exit 1
fi
for old in "$ROOT"/versions/*; do
    [ "$old" = "$final" ] || rm -rf "$old"
done
mkdir -p "$BIN" && ln -sfn "$ROOT/current/zandori" "$BIN/zandori" || say "could not link $BIN/zandori"
say "installed $VERSION"

# The self-updater wrote us into a private folder of our own; nothing else
# removes it.
if [ "$update" = 1 ]; then
    here=$(cd "$(dirname "$0")" && pwd)
    case "${here##*/}" in zandori-update-*) rm -rf "$here" ;; esac
fi

if [ "$relaunch" = 1 ]; then
    cd "$ROOT/current"
    setsid "$ROOT/current/zandori" "$@" < /dev/null > /dev/null 2>&1 &
fi
exit 0
__ZANDORI_PAYLOAD_BELOW__
