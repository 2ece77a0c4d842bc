#!/bin/sh
# Signs launcher release packages with minisign and writes the update
# manifest that the update endpoint serves.
#
#   sign-release.sh --key <minisign secret key> --version <semver> --out <manifest.json>
#                   [--notes <text>] [--pub-date <RFC 3339>] [--publish <site address> [--channel stable|dev]]
#                   { --package <file> --url <address> [--platform <key>] } ...
#
# Each --package comes with the --url it is served from and, optionally, the
# platform key it is offered under (linux-x86_64-setup, linux-x86_64,
# windows-x86_64-nsis, windows-x86_64). A package without a key is offered to
# every platform through the manifest's top-level url and signature; then it
# must be the only package. --publish posts the manifest to the local
# backend's /admin/launcher-releases.
#
# A release key has a password (minisign -G). It is asked for on the terminal,
# or, for unattended signing, read from the environment variable
# ZANDORI_SIGNING_PASSWORD. It is never echoed, passed on the command line of
# another program, or written to a file. A development build's key
# (<build>/update-dev-key/zandori-dev.key) has none, and needs none.
set -eu

# Read once, then out of the environment of every program started below.
password=${ZANDORI_SIGNING_PASSWORD-}
password_given=${ZANDORI_SIGNING_PASSWORD+yes}
unset ZANDORI_SIGNING_PASSWORD

key= version= out= notes= pub_date= publish= channel=stable
entries=$(mktemp)
trap 'rm -f "$entries"' EXIT
package= url= platform=

encrypted=

# Whether the secret key is stored encrypted: the key file's second line
# starts with the signature and key-derivation algorithms, "Ed" then "Sc"
# (scrypt) for a key with a password, two zero bytes for one without.
key_is_encrypted() {
    [ "$(sed -n 2p "$key" | base64 -d 2>/dev/null | head -c 4 | tail -c 2)" = Sc ]
}

ask_password() {
    [ -z "$encrypted" ] || return 0
    [ -f "$key" ] || { echo "$0: no such key: $key" >&2; exit 2; }
    if ! key_is_encrypted; then
        encrypted=no
        return 0
    fi
    encrypted=yes
    [ -n "$password_given" ] && return 0
    if ! (: <>/dev/tty) 2>/dev/null; then
        echo "$0: $key has a password: run on a terminal, or set ZANDORI_SIGNING_PASSWORD" >&2
        exit 2
    fi
    exec 3<>/dev/tty
    printf 'Password for %s: ' "$key" >&3
    stty -echo <&3
    IFS= read -r password <&3 || password=
    stty echo <&3
    printf '\n' >&3
    exec 3>&-
}

flush_package() {
    [ -n "$package" ] || return 0
    [ -n "$url" ] || { echo "$0: --package $package has no --url" >&2; exit 2; }
    [ -f "$package" ] || { echo "$0: no such package: $package" >&2; exit 2; }
    sig="$package.minisig"
    ask_password
    # The password reaches minisign on its standard input: printf is built
    # into the shell, so it never shows in a process list.
    if ! failure=$(printf '%s\n' "$password" |
        minisign -S -s "$key" -m "$package" -x "$sig" -t "zandori $version $(basename "$package")" 2>&1 >/dev/null); then
        if [ "$encrypted" = yes ]; then
            echo "$0: could not sign $package: wrong password for $key, or the key is damaged (minisign: $failure)" >&2
        else
            echo "$0: could not sign $package with $key (minisign: $failure)" >&2
        fi
        exit 1
    fi
    printf '%s\t%s\t%s\n' "$platform" "$url" "$(base64 -w0 "$sig")" >> "$entries"
    package= url= platform=
}

while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || { echo "$0: $1 needs a value" >&2; exit 2; }
    case "$1" in
        --key) key=$2 ;;
        --version) version=$2 ;;
        --out) out=$2 ;;
        --notes) notes=$2 ;;
        --pub-date) pub_date=$2 ;;
        --publish) publish=$2 ;;
        --channel) channel=$2 ;;
        --package) [ -z "$key" ] && { echo "$0: --key must come before --package" >&2; exit 2; }
                   flush_package; package=$2 ;;
        --url) url=$2 ;;
        --platform) platform=$2 ;;
        *) echo "$0: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
flush_package
[ -n "$key" ] && [ -n "$version" ] && [ -n "$out" ] && [ -s "$entries" ] || {
    echo "usage: $0 --key <secret key> --version <semver> --out <manifest.json> --package <file> --url <address> [--platform <key>] ..." >&2
    exit 2
}

python3 - "$entries" "$out" "$version" "$notes" "$pub_date" <<'PY'
import json, sys
entries_file, out, version, notes, pub_date = sys.argv[1:6]
rows = [line.rstrip("\n").split("\t") for line in open(entries_file) if line.strip()]
manifest = {"version": version}
if notes:
    manifest["notes"] = notes
if pub_date:
    manifest["pub_date"] = pub_date
untargeted = [r for r in rows if not r[0]]
if untargeted:
    if len(rows) != 1:
        sys.exit("a package without --platform must be the only package")
    manifest["url"], manifest["signature"] = untargeted[0][1], untargeted[0][2]
else:
    manifest["platforms"] = {key: {"url": url, "signature": sig} for key, url, sig in rows}
with open(out, "w") as f:
    json.dump(manifest, f, indent=2)
    f.write("\n")
PY

if [ -n "$publish" ]; then
    python3 -c 'import json,sys; print(json.dumps({"channel": sys.argv[1], "manifest": json.load(open(sys.argv[2]))}))' \
        "$channel" "$out" | curl -fsS -X POST -H 'Content-Type: application/json' --data-binary @- "$publish/admin/launcher-releases" >/dev/null
fi
