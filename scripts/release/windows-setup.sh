#!/bin/sh
# Builds the launcher's Windows setup program around a Windows build of the
# launcher (WebView2Loader.dll beside it, as the build leaves it), signed
# with Authenticode when a certificate is given, and optionally signs the
# result for the self-updater.
#
#   windows-setup.sh --version <x.y.z> --launcher <zandori.exe> --out <setup.exe>
#                    [--website <address>]
#                    [--key <minisign secret key> --manifest <manifest.json> --url <address>]
#
# Order: zandori.exe is signed, then the setup is built around it (the
# uninstaller it carries is signed while it is built, so the one a user's
# machine installs is signed too), then the setup itself is signed, and only
# then, with --key, is the minisign signature made: it covers the signed setup.
# All of it happens in a work folder beside --out; the setup (and with --key
# its signature and the manifest) reach their places only once every step
# has succeeded, so a failed signing never leaves an unsigned setup where a
# signed one is expected.
# Authenticode signing reads ZANDORI_AUTHENTICODE_PFX, ZANDORI_AUTHENTICODE_PASSWORD
# and ZANDORI_AUTHENTICODE_TIMESTAMP (scripts/release/sign-windows.sh); without
# a certificate the setup is built unsigned and one line says so.
#
# The website (Apps and Features' links) is the interface's configured one
# unless given: VITE_WEBSITE_URL from the environment, ui/.env.production.local
# or ui/.env.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)

# Read once; handed on only in the environment of the signing steps below.
password=${ZANDORI_AUTHENTICODE_PASSWORD-}
unset ZANDORI_AUTHENTICODE_PASSWORD

version= launcher= out= website= key= manifest= url=
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || { echo "$0: $1 needs a value" >&2; exit 2; }
    case "$1" in
        --version) version=$2 ;;
        --launcher) launcher=$2 ;;
        --out) out=$2 ;;
        --website) website=$2 ;;
        --key) key=$2 ;;
        --manifest) manifest=$2 ;;
        --url) url=$2 ;;
        *) echo "$0: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
[ -n "$version" ] && [ -n "$launcher" ] && [ -n "$out" ] || {
    echo "usage: $0 --version <x.y.z> --launcher <zandori.exe> --out <setup.exe> [--website <address>] [--key <key> --manifest <file> --url <address>]" >&2
    exit 2
}
[ -f "$launcher" ] || { echo "$0: no such launcher: $launcher" >&2; exit 2; }
loader="$(dirname "$launcher")/WebView2Loader.dll"
[ -f "$loader" ] || { echo "$0: no WebView2Loader.dll beside $launcher" >&2; exit 2; }

configured_website() {
    [ -n "${VITE_WEBSITE_URL-}" ] && { echo "$VITE_WEBSITE_URL"; return; }
    for file in "$top/ui/.env.production.local" "$top/ui/.env"; do
        value=$(sed -n 's/^VITE_WEBSITE_URL=//p' "$file" 2>/dev/null | tail -n 1)
        [ -n "$value" ] && { echo "$value"; return; }
    done
}
[ -n "$website" ] || website=$(configured_website)

if [ -n "$key" ]; then
    [ -n "$manifest" ] && [ -n "$url" ] || { echo "$0: --key needs --manifest and --url" >&2; exit 2; }
fi

# Beside --out, so that the finished setup reaches it by a rename.
out_folder=$(dirname "$out")
[ -d "$out_folder" ] || { echo "$0: no such folder: $out_folder" >&2; exit 2; }
work=$(mktemp -d "$out_folder/.zandori-setup-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/setup"
cp "$launcher" "$work/zandori.exe"
# Named as the release's setup: the minisign signature's comment names it.
setup="$work/setup/$(basename "$out")"

signing=
if [ -n "${ZANDORI_AUTHENTICODE_PFX-}" ]; then
    signing=yes
else
    echo "$0: ZANDORI_AUTHENTICODE_PFX is not set: the setup and what it carries stay unsigned"
fi
sign() {
    [ -z "$signing" ] || ZANDORI_AUTHENTICODE_PASSWORD=$password "$here/sign-windows.sh" "$@" >/dev/null
}

sign "$work/zandori.exe"
set -- -V2 "-DVERSION=$version" "-DLAUNCHER_EXE=$work/zandori.exe" "-DLOADER_DLL=$loader" "-DOUTFILE=$setup"
[ -n "$website" ] && set -- "$@" "-DWEBSITE=$website"
[ -n "$signing" ] && set -- "$@" "-DSIGN_UNINSTALLER=$here/sign-windows.sh"
ZANDORI_AUTHENTICODE_PASSWORD=$password makensis "$@" "$top/packaging/windows/zandori-setup.nsi" >/dev/null
sign "$setup"

if [ -n "$key" ]; then
    "$here/sign-release.sh" --key "$key" --version "$version" --out "$work/manifest.json" \
        --package "$setup" --url "$url" --platform windows-x86_64-nsis
fi
# The manifest last: it is what offers the setup.
mv -f "$setup" "$out"
[ -z "$key" ] || { mv -f "$setup.minisig" "$out.minisig" && mv -f "$work/manifest.json" "$manifest"; }
