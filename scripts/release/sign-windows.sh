#!/bin/sh
# Signs Windows executables, DLLs and setup programs in place with
# Authenticode (SHA-256), using Debian's osslsigncode.
#
#   sign-windows.sh FILE...
#
# The certificate and its key come from the PKCS#12 file named by
# ZANDORI_AUTHENTICODE_PFX, its password from ZANDORI_AUTHENTICODE_PASSWORD
# (read once: it never appears on a command line or in a file), and a
# timestamp from the RFC 3161 server in ZANDORI_AUTHENTICODE_TIMESTAMP when
# that is set. Without ZANDORI_AUTHENTICODE_PFX the files stay unsigned and
# one line says so.
#
# Either every file is signed or none is: each is signed into a copy first,
# and the copies replace the files only once all of them are signed.
set -eu

password=${ZANDORI_AUTHENTICODE_PASSWORD-}
unset ZANDORI_AUTHENTICODE_PASSWORD
pfx=${ZANDORI_AUTHENTICODE_PFX-}
timestamp=${ZANDORI_AUTHENTICODE_TIMESTAMP-}

[ $# -gt 0 ] || { echo "usage: $0 FILE..." >&2; exit 2; }
if [ -z "$pfx" ]; then
    echo "$0: ZANDORI_AUTHENTICODE_PFX is not set: $* left unsigned"
    exit 0
fi
[ -f "$pfx" ] || { echo "$0: no such certificate file: $pfx" >&2; exit 2; }
command -v osslsigncode >/dev/null || { echo "$0: osslsigncode is not installed" >&2; exit 2; }
for file in "$@"; do
    [ -f "$file" ] || { echo "$0: no such file: $file" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

n=0
for file in "$@"; do
    n=$((n + 1))
    signed="$work/$n"
    # The password reaches osslsigncode on its standard input: printf is
    # built into the shell, so it never shows in a process list.
    if ! failure=$(printf '%s' "$password" | osslsigncode sign -pkcs12 "$pfx" -readpass - -h sha256 \
        -n Zandori ${timestamp:+-ts "$timestamp"} -in "$file" -out "$signed" 2>&1 >/dev/null); then
        reason=$(printf '%s\n' "$failure" | grep -m1 -iE 'password|pkcs12|mac|timestamp|time-stamp' || true)
        case "$reason" in
            *[Pp]assword* | *PKCS12* | *pkcs12* | *[Mm][Aa][Cc]*)
                echo "$0: could not sign $file: wrong password for $pfx, or the certificate file is damaged; nothing was signed" >&2 ;;
            *)
                echo "$0: could not sign $file; nothing was signed (osslsigncode: $(printf '%s' "$failure" | tail -n 3 | tr '\n' ' '))" >&2 ;;
        esac
        exit 1
    fi
done

n=0
for file in "$@"; do
    n=$((n + 1))
    # Copied over rather than moved, so the file keeps its own mode and owner.
    cat "$work/$n" >"$file"
    echo "signed $file"
done
