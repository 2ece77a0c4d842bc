#!/usr/bin/env bash
# CPU time per request of nginx and of one or more relay builds, interleaved.
#   bench/relay/cpu_per_request.sh RELAY_BINARY...   (ROUNDS=2, DURATION=4s)
# Throughput on a shared 2-core machine moves with whatever else runs;
# the server's own CPU time per answered request (its threads' user and
# system ticks over a wrk run, read from /proc) moves far less, so it
# compares builds of the relay with each other and with nginx.
set -euo pipefail
[ "$#" -ge 1 ] || { echo "usage: $0 RELAY_BINARY..." >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
duration=${DURATION:-4s}
rounds=${ROUNDS:-2}
game_port=${GAME_PORT:-19201}
nginx_port=${NGINX_PORT:-19202}
. "$here/servers.sh"
start_game_and_nginx
sleep 0.5
# nginx's one worker process does the serving; the relays serve themselves.
names=(nginx) ports=("$nginx_port") servers=("$(pgrep -P "$nginx_pid")")
port=$((nginx_port + 1))
for binary in "$@"; do
  "$binary" --port "$port" 2>/dev/null & pids+=($!)
  names+=("$(basename "$(dirname "$binary")")/$(basename "$binary")") ports+=("$port") servers+=($!)
  port=$((port + 1))
done
sleep 1
ticks() { # user + system clock ticks of every thread of a process
  cat /proc/"$1"/task/*/stat | awk '{ t += $14 + $15 } END { print t }'
}
hz=$(getconf CLK_TCK)
for round in $(seq "$rounds"); do
  for connections in 32 256; do
    for route in games forward; do
      line="round $round, $route, $connections connections:"
      for i in "${!names[@]}"; do
        curl -s -o /dev/null -X POST --data "{\"slug\":\"keyjam\",\"port\":$game_port}" \
          "http://127.0.0.1:${ports[$i]}/register"
        if [ "$route" = games ]; then path=/games post=; else path=/webhook/keyjam/gift post='{"gift":"rose"}'; fi
        before=$(ticks "${servers[$i]}")
        out=$(BENCH_BODY=$post wrk -t2 -c"$connections" -d"$duration" -s "$here/count_statuses.lua" \
          "http://127.0.0.1:${ports[$i]}$path" 2>&1)
        after=$(ticks "${servers[$i]}")
        requests=$(echo "$out" | awk '/requests in/ { print $1 }')
        line="$line ${names[$i]} $(awk -v t=$((after - before)) -v r="$requests" -v hz="$hz" \
          'BEGIN { printf "%.1f µs", t * 1e6 / hz / r }') ($(echo "$out" | awk '/Requests\/sec/ { printf "%.0f r/s", $2 }'));"
      done
      echo "$line"
    done
  done
done
