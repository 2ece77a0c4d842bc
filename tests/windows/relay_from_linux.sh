#!/usr/bin/env bash
# The relay built for Windows, run under wine, answering curl from the Linux
# side on 127.0.0.1: listing, registering, a failed delivery that unregisters
# the game, and an unknown route.
#   relay_from_linux.sh <webhook-relay.exe>
set -euo pipefail
relay="$1"
# Not 9870 (the launcher's own) nor 3210/3211 (the local backend).
port="${ZANDORI_WIN_RELAY_PORT:-39871}"
# Nothing listens here: deliveries to it fail.
closed_port="${ZANDORI_WIN_CLOSED_PORT:-39872}"
base="http://127.0.0.1:$port"

log="$(mktemp)"
wine "$relay" --port "$port" 2>"$log" &
relay_pid=$!
trap 'kill "$relay_pid" 2>/dev/null || true; wait "$relay_pid" 2>/dev/null || true; rm -f "$log"' EXIT

for _ in $(seq 600); do
    curl -s -o /dev/null "$base/games" && break
    sleep 0.1
done

failures=0
check() {
    local what="$1" method="$2" path="$3" body="$4" want_status="$5" want_body="$6"
    local answer status got
    answer="$(curl -s -X "$method" --data-binary "$body" -H 'Content-Type: application/json' \
        -w '\n%{http_code}' "$base$path")" || answer=$'\n000'
    status="${answer##*$'\n'}"
    got="${answer%$'\n'*}"
    if [ "$status" = "$want_status" ] && [ "$got" = "$want_body" ]; then
        echo "ok: $what"
    else
        echo "FAILED: $what: got $status '$got', want $want_status '$want_body'"
        failures=$((failures + 1))
    fi
}

check "no games at first" GET /games "" 200 '[]'
check "a game registers" POST /register "{\"slug\":\"keyjam\",\"port\":$closed_port}" 200 'ok'
check "and is listed" GET /games "" 200 '["keyjam"]'
check "a delivery it cannot take" POST /webhook/keyjam/gift '{"coins":5}' 502 'game not reachable'
check "unregisters it" GET /games "" 200 '[]'
check "unknown routes" GET /register "" 404 'not found'

grep -q "listening on http://127.0.0.1:$port" "$log" || {
    echo "FAILED: no listening line in the relay's log:"
    cat "$log"
    failures=$((failures + 1))
}
exit $((failures > 0))
