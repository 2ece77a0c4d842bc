# Sourced by the relay benchmarks: a work folder removed on exit, and the
# game and nginx (its reference) started on $game_port and $nginx_port.
# Every process started goes into `pids`, stopped on exit.
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts the game and nginx; `nginx_pid` is nginx's master process.
start_game_and_nginx() {
  gcc -O2 -o "$work/game_server" "$here/game_server.c"
  mkdir -p "$work/body" "$work/proxy" "$work/fastcgi" "$work/uwsgi" "$work/scgi"
  sed -e "s|@WORK@|$work|g" -e "s|@GAME_PORT@|$game_port|g" -e "s|@NGINX_PORT@|$nginx_port|g" \
    "$here/nginx.conf.in" > "$work/nginx.conf"
  ulimit -n 20000
  "$work/game_server" "$game_port" & pids+=($!)
  nginx -c "$work/nginx.conf" -p "$work" & nginx_pid=$!; pids+=($nginx_pid)
}
