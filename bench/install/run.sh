#!/bin/bash
# Installs a 200 MB zip (2,000 files in 40 folders) from nginx on loopback with
# the launcher's install path, interleaved with two reference pipelines:
#   naive:    curl -o pkg.zip URL && unzip -q pkg.zip -d dir
#   streamed: curl URL | bsdtar -xf - -C dir
# Prints the median of each over the rounds and the launcher's ratios.
# Needs: nginx, curl, unzip, bsdtar (libarchive-tools), zip, python3.
set -euo pipefail
ROUNDS=${ROUNDS:-5}
ROOT_DIR=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT_DIR/build-bench}
WORK=$(mktemp -d /tmp/zandori-bench-XXXXXX)
trap 'kill "$(cat "$WORK/nginx.pid" 2>/dev/null)" 2>/dev/null || true; rm -rf "$WORK"' EXIT

cmake -S "$ROOT_DIR" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
ninja -C "$BUILD" -j2 install_bench > /dev/null

mkdir -p "$WORK/files" "$WORK/www"
python3 "$(dirname "$0")/make_package.py" "$WORK/files"
(cd "$WORK/files" && zip -q -r "$WORK/www/pkg.zip" .)
SIZE=$(stat -c %s "$WORK/www/pkg.zip")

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
URL="http://127.0.0.1:$PORT/pkg.zip"
for _ in $(seq 50); do curl -sf -o /dev/null "$URL" && break; sleep 0.1; done

now() { date +%s.%N; }
declare -a NAIVE STREAMED LAUNCHER PEAK DOWNLOAD
for round in $(seq "$ROUNDS"); do
    rm -rf "$WORK/naive" "$WORK/pkg.zip" && mkdir -p "$WORK/naive"
    t0=$(now); curl -s -o "$WORK/pkg.zip" "$URL" && unzip -q "$WORK/pkg.zip" -d "$WORK/naive"; t1=$(now)
    NAIVE+=("$(echo "$t1 - $t0" | bc)")

    rm -rf "$WORK/streamed" && mkdir -p "$WORK/streamed"
    t0=$(now); curl -s "$URL" | bsdtar -xf - -C "$WORK/streamed"; t1=$(now)
    STREAMED+=("$(echo "$t1 - $t0" | bc)")

    t0=$(now); curl -s -o /dev/null "$URL"; t1=$(now)
    DOWNLOAD+=("$(echo "$t1 - $t0" | bc)")

    rm -rf "$WORK/data"
    read -r seconds peak < <(XDG_DATA_HOME="$WORK/data" "$BUILD/src/install/install_bench" "$URL" dir00/file00.bin)
    LAUNCHER+=("$seconds"); PEAK+=("$peak")
done

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
n=$(median "${NAIVE[@]}"); s=$(median "${STREAMED[@]}"); l=$(median "${LAUNCHER[@]}")
d=$(median "${DOWNLOAD[@]}"); p=$(median "${PEAK[@]}")
echo "package: $SIZE bytes, 2000 files in 40 folders; $ROUNDS interleaved rounds, medians"
printf 'download alone (curl -o /dev/null): %.3f s\n' "$d"
printf 'naive (curl -o && unzip):           %.3f s\n' "$n"
printf 'streamed (curl | bsdtar):           %.3f s  (%.2fx naive)\n' "$s" "$(echo "$s / $n" | bc -l)"
printf 'launcher (install_tool, zip route): %.3f s  (%.2fx naive, %.2fx streamed)\n' "$l" "$(echo "$l / $n" | bc -l)" "$(echo "$l / $s" | bc -l)"
printf 'launcher peak memory: %d KiB  (%.2fx package)\n' "$p" "$(echo "$p * 1024 / $SIZE" | bc -l)"
