#!/bin/bash
# Installs zip packages from nginx on loopback with the launcher's install
# path, interleaved with two reference pipelines:
#   naive:    curl -o pkg.zip URL && unzip -q pkg.zip -d dir
#   streamed: curl URL | bsdtar -xf - -C dir
#   checked:  the streamed one with sha256sum reading the same bytes beside
#             bsdtar, and its digest compared: the same work as the launcher's
#             install, whose SHA-256 no other core can share
# One row per package, generated here and removed after its row:
#   many:  200 MB in 2,000 files in 40 folders
#   one:   1.2 GB in one stored file and a small program
#   mixed: about 4 GB: two stored files of 1.4 GB, 5,000 smaller files
# The launcher checks the package's SHA-256, as it does for a catalogue
# entry that names one. Prints the median of each over the rounds, the launcher's ratios and its
# peak memory. BEFORE=path/to/another/install_bench adds a column for that
# build, run in the same rounds (the build before a change). ROWS picks rows ("many one mixed"); packages are written below
# $TMPDIR (default /tmp), which needs about three times the largest package.
# Needs: nginx, curl, unzip, bsdtar (libarchive-tools), zip, bc, python3.
set -euo pipefail
ROUNDS=${ROUNDS:-3}
ROWS=${ROWS:-many one mixed}
ROOT_DIR=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT_DIR/build-bench}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zandori-bench-XXXXXX")
trap 'kill "$(cat "$WORK/nginx.pid" 2>/dev/null)" 2>/dev/null || true; rm -rf "$WORK"' EXIT

cmake -S "$ROOT_DIR" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
ninja -C "$BUILD" -j2 install_bench > /dev/null
# A copy, so that a build running meanwhile cannot swap it between rounds.
cp "$BUILD/src/install/install_bench" "$WORK/install_bench"

mkdir -p "$WORK/www"
cat > "$WORK/nginx.conf" <<CONF
daemon on;
pid $WORK/nginx.pid;
error_log $WORK/error.log;
user root;
worker_processes 1;
events {}
http {
    access_log off;
    sendfile on;
    server {
        listen 127.0.0.1:0;
        root $WORK/www;
    }
}
CONF
# nginx cannot report an ephemeral port: pick a free one first.
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
sed -i "s/127.0.0.1:0/127.0.0.1:$PORT/" "$WORK/nginx.conf"
nginx -c "$WORK/nginx.conf" -p "$WORK"

now() { date +%s.%N; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

printf '%-6s %6s %9s %9s %9s %9s %9s %7s %7s %8s %11s %6s' row MB download naive streamed checked launcher ×naive ×stream ×checked "peak KiB" ×pkg
[ -z "${BEFORE:-}" ] || printf ' %9s %7s %11s' before ×stream "peak KiB"
echo
for row in $ROWS; do
    case $row in
        many) entrypoint=dir00/file00.bin ;;
        one | mixed) entrypoint=run.sh ;;
        *) echo "unknown row $row" >&2; exit 2 ;;
    esac
    rm -rf "$WORK/files"
    python3 "$(dirname "$0")/make_package.py" "$row" "$WORK/files"
    (cd "$WORK/files" && zip -q -r -n .bin "$WORK/www/pkg.zip" .)
    rm -rf "$WORK/files"
    SIZE=$(stat -c %s "$WORK/www/pkg.zip")
    DIGEST=$(sha256sum "$WORK/www/pkg.zip" | cut -d' ' -f1)
    URL="http://127.0.0.1:$PORT/pkg.zip"
    for _ in $(seq 50); do curl -sf -o /dev/null -r 0-0 "$URL" && break; sleep 0.1; done

    NAIVE=() STREAMED=() CHECKED=() LAUNCHER=() PEAK=() DOWNLOAD=() BEFORE_TIME=() BEFORE_PEAK=()
    for _ in $(seq "$ROUNDS"); do
        rm -rf "$WORK/out" "$WORK/pkg.zip" && mkdir -p "$WORK/out"
        t0=$(now); curl -s -o "$WORK/pkg.zip" "$URL" && unzip -q "$WORK/pkg.zip" -d "$WORK/out"; t1=$(now)
        NAIVE+=("$(echo "$t1 - $t0" | bc)")

        rm -rf "$WORK/out" "$WORK/pkg.zip" && mkdir -p "$WORK/out"
        t0=$(now); curl -s "$URL" | bsdtar -xf - -C "$WORK/out"; t1=$(now)
        STREAMED+=("$(echo "$t1 - $t0" | bc)")

        rm -rf "$WORK/out" "$WORK/tap" && mkdir -p "$WORK/out" && mkfifo "$WORK/tap"
        t0=$(now)
        sha256sum <"$WORK/tap" >"$WORK/digest" &
        curl -s "$URL" | tee "$WORK/tap" | bsdtar -xf - -C "$WORK/out"
        wait $!
        t1=$(now)
        grep -q "^$DIGEST " "$WORK/digest" || { echo "checked: the digest differs" >&2; exit 1; }
        CHECKED+=("$(echo "$t1 - $t0" | bc)")
        rm -rf "$WORK/out" "$WORK/tap"

        t0=$(now); curl -s -o /dev/null "$URL"; t1=$(now)
        DOWNLOAD+=("$(echo "$t1 - $t0" | bc)")

        rm -rf "$WORK/data"
        read -r seconds peak < <(XDG_DATA_HOME="$WORK/data" "$WORK/install_bench" "$URL" "$entrypoint" "$DIGEST")
        LAUNCHER+=("$seconds"); PEAK+=("$peak")
        rm -rf "$WORK/data"
        if [ -n "${BEFORE:-}" ]; then
            read -r seconds peak < <(XDG_DATA_HOME="$WORK/data" "$BEFORE" "$URL" "$entrypoint" "$DIGEST")
            BEFORE_TIME+=("$seconds"); BEFORE_PEAK+=("$peak")
            rm -rf "$WORK/data"
        fi
    done
    rm -f "$WORK/www/pkg.zip"

    n=$(median "${NAIVE[@]}"); s=$(median "${STREAMED[@]}"); c=$(median "${CHECKED[@]}"); l=$(median "${LAUNCHER[@]}")
    d=$(median "${DOWNLOAD[@]}"); p=$(median "${PEAK[@]}")
    printf '%-6s %6.0f %9.3f %9.3f %9.3f %9.3f %9.3f %7s %7s %8s %11d %6s' "$row" "$(echo "$SIZE / 1000000" | bc -l)" \
        "$d" "$n" "$s" "$c" "$l" "$(ratio "$l" "$n")" "$(ratio "$l" "$s")" "$(ratio "$l" "$c")" "$p" "$(ratio "$p * 1024" "$SIZE")"
    if [ -n "${BEFORE:-}" ]; then
        b=$(median "${BEFORE_TIME[@]}")
        printf ' %9.3f %7s %11d' "$b" "$(ratio "$b" "$s")" "$(median "${BEFORE_PEAK[@]}")"
    fi
    echo
done
echo "(seconds, medians of $ROUNDS interleaved rounds; ×naive, ×stream and ×checked: launcher / reference; ×pkg: peak memory / package)"
