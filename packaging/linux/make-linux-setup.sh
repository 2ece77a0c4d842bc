#!/bin/sh
# Makes the launcher's own setup program for Linux: setup-stub.sh with the
# version filled in, followed by a gzip'd tar of the launcher's files.
#
#   make-linux-setup.sh <version> <launcher executable> <output> [extra files...]
set -eu
if [ $# -lt 3 ]; then
    echo "usage: $0 <version> <launcher executable> <output> [extra files...]" >&2
    exit 2
fi
version=$1
launcher=$2
output=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)

case "$version" in
    *[!0-9A-Za-z.+-]* | "") echo "$0: not a version: $version" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"
cp "$launcher" "$work/files/zandori"
chmod 755 "$work/files/zandori"
for extra in "$@"; do cp -R "$extra" "$work/files/"; done
printf '%s\n' "$version" > "$work/files/VERSION"

sed "s/@VERSION@/$version/" "$here/setup-stub.sh" > "$work/setup"
tar -czf - -C "$work/files" . >> "$work/setup"
chmod 755 "$work/setup"
mv "$work/setup" "$output"
