#!/usr/bin/env bash
# Relay against nginx (one worker) and the game alone, interleaved in one run.
#   bench/relay/run.sh   (ROUNDS=3, DURATION=5s, BUILD_DIR=build-relay by default)
# Every round measures each route and connection count on nginx, the relay
# and the game alone back to back, so a shared machine's slow and fast spells
# fall on all of them alike. Prints per row the medians over the rounds, the
# ratios relay/nginx of those medians and each round's own throughput ratio,
# then a 10 s flood past the queue's capacity.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-relay}
duration=${DURATION:-5s}
rounds=${ROUNDS:-3}
game_port=${GAME_PORT:-19101}
nginx_port=${NGINX_PORT:-19102}
relay_port=${RELAY_PORT:-19103}
. "$here/servers.sh"

if [ ! -x "$build/webhook-relay" ]; then
  cmake -S "$root/packages/webhook-relay" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C "$build" -j2 webhook-relay >/dev/null
fi
start_game_and_nginx
"$build/webhook-relay" --port "$relay_port" 2>"$work/relay.log" & relay_pid=$!; pids+=($relay_pid)
sleep 1

register() {
  curl -s -o /dev/null -X POST --data "{\"slug\":\"keyjam\",\"port\":$game_port}" \
    "http://127.0.0.1:$relay_port/register"
}
# Renewed well inside the 30 s lifetime for the whole run.
(while true; do register; sleep 5; done) & pids+=($!)
sleep 0.5

body='{"gift":"rose","user":"a"}'

# run NAME URL CONNECTIONS [BODY] -> NAME.txt holding wrk's report
run() {
  local name=$1 url=$2 connections=$3 post=${4:-}
  register
  BENCH_BODY=$post wrk -t2 -c"$connections" -d"$duration" --latency -s "$here/count_statuses.lua" "$url" \
    > "$work/$name.txt" 2>&1 || true
}

to_ms() { # wrk's "1.23ms", "850.00us", "1.02s"
  awk -v v="$1" 'BEGIN { if (v ~ /us$/) printf "%.2f", v/1000; else if (v ~ /ms$/) printf "%.2f", v+0;
                        else if (v ~ /s$/) printf "%.2f", v*1000; else print "?" }'
}
rps() { awk '/Requests\/sec/ { printf "%.0f", $2 }' "$work/$1.txt"; }
pct() { to_ms "$(awk -v p="$2%" '$1 == p { print $2 }' "$work/$1.txt")"; }
statuses() { awk '/^status/ { printf "%s%s×%s", sep, $2, $3; sep=" " }' "$work/$1.txt"; }
errors() { awk '/Socket errors/ { sub(/.*Socket errors: /, ""); print }' "$work/$1.txt"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a/b; else print "?" }'; }

for round in $(seq "$rounds"); do
  for connections in 32 256; do
    for route in games forward; do
      if [ "$route" = games ]; then path=/games post=; else path=/webhook/keyjam/gift post=$body; fi
      run "nginx-$route-$connections-$round" "http://127.0.0.1:$nginx_port$path" "$connections" "$post"
      run "relay-$route-$connections-$round" "http://127.0.0.1:$relay_port$path" "$connections" "$post"
    done
    run "game-$connections-$round" "http://127.0.0.1:$game_port/webhook/gift" "$connections" "$body"
  done
done

median() { # FORMAT < numbers
  sort -g | awk -v f="$1" '{ v[NR] = $1 } END { if (NR == 0) print "?"; else if (NR % 2) printf f, v[(NR + 1) / 2];
                                               else printf f, (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# over_rounds NAME MEASURE: the median of MEASURE (rps, p50, p99) over NAME-1 .. NAME-rounds
over_rounds() {
  local name=$1 measure=$2 format='%.2f'
  if [ "$measure" = rps ]; then format='%.0f'; fi
  for round in $(seq "$rounds"); do "$measure" "$name-$round" 2>/dev/null || true; echo; done | grep -v '^$' | median "$format"
}
p50() { pct "$1" 50; }
p99() { pct "$1" 99; }
round_ratios() {
  local list=""
  for round in $(seq "$rounds"); do
    list="$list $(ratio "$(rps "$2-$round")" "$(rps "$1-$round")")"
  done
  echo "${list# }"
}
all_statuses() {
  cat "$work/$1"-*.txt | awk '/^status/ { n[$2] += $3 } END { for (s in n) printf "%s%s×%s", sep, s, n[s]; sep = " " }'
}

printf '\nmedians of %s rounds of %s each\n' "$rounds" "$duration"
printf '%-8s %5s | %9s %7s %7s | %9s %7s %7s | %6s %6s | %-16s | %s\n' \
  route conns "nginx r/s" "p50 ms" "p99 ms" "relay r/s" "p50 ms" "p99 ms" "r/s ×" "p99 ×" "r/s × each round" "relay statuses"
for route in games forward; do
  for connections in 32 256; do
    n="nginx-$route-$connections" r="relay-$route-$connections"
    n_rps=$(over_rounds "$n" rps) r_rps=$(over_rounds "$r" rps)
    n_p99=$(over_rounds "$n" p99) r_p99=$(over_rounds "$r" p99)
    printf '%-8s %5s | %9s %7s %7s | %9s %7s %7s | %6s %6s | %-16s | %s\n' "$route" "$connections" \
      "$n_rps" "$(over_rounds "$n" p50)" "$n_p99" "$r_rps" "$(over_rounds "$r" p50)" "$r_p99" \
      "$(ratio "$r_rps" "$n_rps")" "$(ratio "$r_p99" "$n_p99")" "$(round_ratios "$n" "$r")" "$(all_statuses "$r")"
  done
done
for connections in 32 256; do
  g="game-$connections"
  g_rps=$(over_rounds "$g" rps)
  printf 'game alone, %s connections: %s r/s (p50 %s ms, p99 %s ms); nginx forwarding %s× of it, relay %s×\n' \
    "$connections" "$g_rps" "$(over_rounds "$g" p50)" "$(over_rounds "$g" p99)" \
    "$(ratio "$(over_rounds "nginx-forward-$connections" rps)" "$g_rps")" \
    "$(ratio "$(over_rounds "relay-forward-$connections" rps)" "$g_rps")"
done
for name in "$work"/relay-*.txt; do
  e=$(errors "$(basename "$name" .txt)"); if [ -n "$e" ]; then echo "$(basename "$name" .txt) socket errors: $e"; fi
done

# Flood: 4096 connections each with a request always outstanding, twice
# what the queue and workers hold, for 10 s; run twice so a second round
# shows whether memory keeps growing.
rss() { awk '/VmRSS/ { print $2 }' "/proc/$relay_pid/status"; }
flood() {
  local name=$1
  (for _ in $(seq 10); do sleep 1; rss; done) > "$work/$name-rss.txt" &
  local sampler=$!
  register
  BENCH_BODY=$body wrk -t2 -c4096 -d10s --timeout 5s -s "$here/count_statuses.lua" \
    "http://127.0.0.1:$relay_port/webhook/keyjam/gift" > "$work/$name.txt" 2>&1 || true
  wait "$sampler" 2>/dev/null || true
  sleep 1
  echo "$name: 4096 connections for 10s on forwarding"
  awk '/requests in/ { print "  " $1 " requests answered in " $4 }' "$work/$name.txt"
  echo "  statuses: $(statuses "$name")"
  local e; e=$(errors "$name"); echo "  socket errors: ${e:-none}"
  echo "  relay RSS KiB each second: $(tr '\n' ' ' < "$work/$name-rss.txt")then $(rss)"
}
echo
echo "relay RSS KiB before the floods: $(rss)"
flood flood-1
flood flood-2
grep -c 'queue saturated' "$work/relay.log" | xargs echo "saturation lines logged:"
grep 'queue saturated' "$work/relay.log" | tail -n 1 | sed 's/^/last one: /'
