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
# The desktop entry, which also makes the launcher the handler of zandori://
# links, goes to $APPS/zandori.desktop:
#   APPS = $ZANDORI_APPLICATIONS_DIR, or ${XDG_DATA_HOME:-$HOME/.local/share}/applications
set -eu

VERSION='@VERSION@'
ROOT="${ZANDORI_INSTALL_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/zandori-launcher}"
BIN="${ZANDORI_BIN_DIR:-$HOME/.local/bin}"
APPS="${ZANDORI_APPLICATIONS_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/applications}"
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
    # The old launcher ends right after starting us; should it hang, its
    # files stay in place, so after the wait the install goes ahead anyway.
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

# The menu entry, and with it zandori:// links: the link is passed as %u.
# The path is quoted only where it has to be: simple handlers (xdg-open
# without a desktop) take the first word of Exec as it stands.
launcher_exec="$ROOT/current/zandori"
case "$launcher_exec" in *[[:space:]\"\`\$\\]*) launcher_exec="\"$launcher_exec\"" ;; esac
if mkdir -p "$APPS" && cat > "$APPS/.zandori.desktop-$$" <<EOF_DESKTOP && mv -f "$APPS/.zandori.desktop-$$" "$APPS/zandori.desktop"; then
[Desktop Entry]
Type=Application
Name=Zandori
Comment=Install, update and start your stream tools and games
Exec=$launcher_exec %u
Terminal=false
Categories=Game;Video;
StartupWMClass=zandori
MimeType=x-scheme-handler/zandori;
EOF_DESKTOP
    # Only an entry in the desktop's own folder can be the default handler.
    if [ -z "${ZANDORI_APPLICATIONS_DIR:-}" ] && command -v xdg-mime > /dev/null 2>&1; then
        xdg-mime default zandori.desktop x-scheme-handler/zandori || say "could not register the zandori:// handler"
    fi
    if command -v update-desktop-database > /dev/null 2>&1; then update-desktop-database "$APPS" 2>/dev/null || true; fi
else
    rm -f "$APPS/.zandori.desktop-$$"
    say "could not write $APPS/zandori.desktop"
fi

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
