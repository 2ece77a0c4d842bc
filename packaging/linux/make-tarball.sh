#!/bin/sh
# Makes the plain tarball for Linux users: a folder holding the launcher's
# setup program (a per-user install that can update itself) and the README.
#
#   make-tarball.sh <version> <launcher executable> <README> <output .tar.gz>
set -eu
if [ $# -ne 4 ]; then
    echo "usage: $0 <version> <launcher executable> <README> <output .tar.gz>" >&2
    exit 2
fi
version=$1
launcher=$2
readme=$3
output=$4
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder="$work/zandori-$version"
mkdir "$folder"
# Debug information triples the download and helps no user.
strip -o "$work/zandori" "$launcher"
sh "$here/make-linux-setup.sh" "$version" "$work/zandori" "$folder/zandori-setup"
cp "$readme" "$folder/README.md"
tar -czf "$work/out.tar.gz" -C "$work" "zandori-$version"
mv "$work/out.tar.gz" "$output"
