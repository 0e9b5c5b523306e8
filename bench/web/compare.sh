#!/usr/bin/env bash
# CPU of serving one 640x480 MJPEG stream at 15 frames a second, the stamp
# drawn on each frame, to 1 and to 10 local clients: Fotello's web server
# against ffmpeg's mpjpeg muxer in listen mode, same frames, size, rate and
# similar quality; then the delay from a frame handed over to its last byte
# at a client.
#
# Both sides loop over the same pre-made frames (a raw file read before
# serving), so the source costs neither of them; the stamp and the JPEG
# encoding are theirs. `-listen 1` serves one client, so ffmpeg is measured
# twice: one ffmpeg per client (what its command line needs without help,
# each encoding for itself) and one ffmpeg whose tee muxer hands one
# encoding to every client's own listening output (the fair equivalent of
# Fotello, which also encodes once per frame). CPU is counted over the same
# window for everyone, only while every server and every client runs; a
# process that ends inside it makes the run fail instead of a figure.
# Usage: bench/web/compare.sh BUILD_DIR [SECONDS]
set -euo pipefail
shopt -s inherit_errexit
build=${1:?usage: compare.sh BUILD_DIR [SECONDS]}
seconds=${2:-10}
measure="$build/bench/web_serve_measure"
[ -x "$measure" ] || { echo "build the target web_serve_measure first (-DFOTELLO_BUILD_BENCH=ON)"; exit 2; }
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

stamp="drawtext=text='%{localtime\:%H\\\\\:%M\\\\\:%S}':x=4:y=4:fontsize=16:fontcolor=black:box=1:boxcolor=white"
source="$work/source.bgr"
ffmpeg -nostdin -v error -f lavfi -i "testsrc=size=640x480:rate=15" -frames:v 15 -pix_fmt bgr24 -f rawvideo "$source"

# `count` distinct free ports, all held until all are chosen.
free_ports() {
  python3 -c 'import socket,sys; s=[socket.socket() for _ in range(int(sys.argv[1]))]
[x.bind(("127.0.0.1",0)) for x in s]; print(" ".join(str(x.getsockname()[1]) for x in s))' "$1"
}

# Waits until something listens on 127.0.0.1:port, without connecting (a
# connection would take a one-client server's only client).
await_listen() {
  local hex; hex=$(printf '%04X' "$1")
  for _ in $(seq 400); do
    grep -q "0100007F:$hex 00000000:0000 0A" /proc/net/tcp && return 0
    sleep 0.05
  done
  echo "nothing listens on port $1" >&2; return 1
}

# A client that reads the stream until its server ends; $work/got.N holds
# its first bytes once they arrived.
clients=()
start_client() {
  curl -s -N "$1" | { head -c 100 > "$work/got.$2"; cat > /dev/null; } &
  clients+=($!)
}

await_clients() {
  for n in $(seq "$1"); do
    for _ in $(seq 400); do [ -s "$work/got.$n" ] && [ "$(stat -c %s "$work/got.$n")" -eq 100 ] && break; sleep 0.05; done
    [ "$(stat -c %s "$work/got.$n" 2>/dev/null || echo 0)" -eq 100 ] || { echo "client $n got nothing" >&2; return 1; }
  done
}

# CPU seconds (user + system) of processes, from /proc.
cpu_of() {
  local hz total=0; hz=$(getconf CLK_TCK)
  for pid in "$@"; do total=$(awk -v t="$total" -v hz="$hz" '{print t + ($14 + $15) / hz}' "/proc/$pid/stat"); done
  echo "$total"
}

# CPU of `servers` over `seconds`, once every client reads; fails when any
# server or client ends inside the window.
measure_window() {
  local servers=("$@") before after
  sleep 1  # past the start-up
  before=$(cpu_of "${servers[@]}")
  sleep "$seconds"
  for pid in "${servers[@]}" "${clients[@]}"; do
    [ -d "/proc/$pid" ] || { echo "process $pid ended inside the measured time: $(tail -1 "$work/server.err" 2>/dev/null)" >&2; return 1; }
  done
  after=$(cpu_of "${servers[@]}")
  echo "$after - $before" | bc -l
}

# Each measurement runs in a subshell of its own; whatever it started ends
# with it, also when it fails.
end_started() { kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; }

fotello() {
  trap end_started EXIT
  local count=$1
  "$measure" serve $((seconds + 60)) "$source" > "$work/serve.out" 2> "$work/server.err" &
  local server=$!
  while ! grep -q PORT "$work/serve.out" 2>/dev/null; do sleep 0.05; done
  local port; port=$(awk '/PORT/ {print $2}' "$work/serve.out")
  for n in $(seq "$count"); do start_client "http://127.0.0.1:$port/cam1.mjpg" "$n"; done
  await_clients "$count"
  measure_window "$server"
}

ffmpeg_source=(-nostdin -v error -re -stream_loop -1 -f rawvideo -pix_fmt bgr24 -s 640x480 -r 15 -i "$source"
               -vf "$stamp" -c:v mjpeg -q:v 8)

ffmpeg_per_client() {
  trap end_started EXIT
  local count=$1 servers=() ports
  read -r -a ports <<< "$(free_ports "$count")"
  for n in $(seq "$count"); do
    ffmpeg "${ffmpeg_source[@]}" -f mpjpeg -listen 1 "http://127.0.0.1:${ports[n - 1]}/" 2>> "$work/server.err" &
    servers+=($!)
  done
  for n in $(seq "$count"); do
    await_listen "${ports[n - 1]}"
    start_client "http://127.0.0.1:${ports[n - 1]}/" "$n"
  done
  await_clients "$count"
  measure_window "${servers[@]}"
}

ffmpeg_tee() {
  trap end_started EXIT
  local count=$1 outputs=() ports
  read -r -a ports <<< "$(free_ports "$count")"
  for port in "${ports[@]}"; do outputs+=("[f=mpjpeg:listen=1]http://127.0.0.1:$port/"); done
  ffmpeg "${ffmpeg_source[@]}" -map 0 -f tee "$(IFS='|'; echo "${outputs[*]}")" 2>> "$work/server.err" &
  local server=$!
  # The tee opens its outputs one after the other: each listens once the
  # one before has its client.
  for n in $(seq "$count"); do
    await_listen "${ports[n - 1]}"
    start_client "http://127.0.0.1:${ports[n - 1]}/" "$n"
  done
  await_clients "$count"
  measure_window "$server"
}

printf "%-8s %-14s %-14s %-14s %-12s %s\n" clients "fotello CPU s" "ffmpeg tee" "ffmpeg each" "ratio tee" "ratio each"
for count in 1 10; do
  f=$(fotello "$count")
  t=$(ffmpeg_tee "$count")
  e=$(ffmpeg_per_client "$count")
  printf "%-8s %-14.3f %-14.3f %-14.3f %-12.3f %.3f\n" "$count" "$f" "$t" "$e" "$(echo "$f / $t" | bc -l)" "$(echo "$f / $e" | bc -l)"
done
echo "($seconds s of serving each, measured while every client reads; both sides loop over the same raw frames)"
"$measure" delay 100 10
# The stream keeps WebFps: frames a second at 1 and 10 viewers.
"$measure" rate "$seconds" 1
"$measure" rate "$seconds" 10
