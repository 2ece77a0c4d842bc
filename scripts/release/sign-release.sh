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
# must be the only package. The secret key must have no password (minisign -G -W);
# a development build keeps one in <build>/update-dev-key/zandori-dev.key.
# --publish posts the manifest to the local backend's /admin/launcher-releases.
set -eu

key= version= out= notes= pub_date= publish= channel=stable
entries=$(mktemp)
trap 'rm -f "$entries"' EXIT
package= url= platform=

flush_package() {
    [ -n "$package" ] || return 0
    [ -n "$url" ] || { echo "$0: --package $package has no --url" >&2; exit 2; }
    [ -f "$package" ] || { echo "$0: no such package: $package" >&2; exit 2; }
    sig="$package.minisig"
    minisign -S -s "$key" -m "$package" -x "$sig" -t "zandori $version $(basename "$package")" >/dev/null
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
