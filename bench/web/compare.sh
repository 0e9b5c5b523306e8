#!/usr/bin/env bash
# CPU of serving one 640x480 MJPEG stream at 15 frames a second to 1 and to
# 10 local clients: Fotello's web server (encodes once per frame, stamp
# drawn) against ffmpeg's mpjpeg muxer in listen mode (one ffmpeg per
# client, as -listen 1 serves one), same size, rate and similar quality;
# then the delay from a frame handed over to its last byte at a client.
# Usage: bench/web/compare.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?usage: compare.sh BUILD_DIR [SECONDS]}
seconds=${2:-10}
measure="$build/bench/web_serve_measure"
[ -x "$measure" ] || { echo "build the target web_serve_measure first (-DFOTELLO_BUILD_BENCH=ON)"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# CPU seconds (user + system) of a process, from /proc.
cpu_of() { awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) / hz}' "/proc/$1/stat"; }

fotello() {
  local clients=$1
  "$measure" serve "$seconds" > "$work/serve.out" &
  local server=$!
  while ! grep -q PORT "$work/serve.out" 2>/dev/null; do sleep 0.05; done
  local port; port=$(awk '/PORT/ {print $2}' "$work/serve.out")
  for _ in $(seq "$clients"); do curl -s -o /dev/null --max-time $((seconds + 2)) "http://127.0.0.1:$port/cam1.mjpg" & done
  wait "$server"
  wait
  awk '/CPU/ {print $2}' "$work/serve.out"
}

ffmpeg_serving() {
  local clients=$1 pids=() readers=() total=0
  for _ in $(seq "$clients"); do
    local port; port=$(free_port)
    ffmpeg -v error -re -f lavfi -i "testsrc=size=640x480:rate=15" \
      -vf "drawtext=text='%{localtime\:%H\\\\\:%M\\\\\:%S}':x=4:y=4:fontsize=16:fontcolor=black:box=1:boxcolor=white" \
      -c:v mjpeg -q:v 8 -f mpjpeg -listen 1 "http://127.0.0.1:$port/" 2>>"$work/ffmpeg.err" &
    pids+=($!)
    sleep 0.3
    curl -s -o /dev/null --retry 20 --retry-connrefused --retry-delay 0 --max-time $((seconds + 10)) "http://127.0.0.1:$port/" &
    readers+=($!)
  done
  sleep "$seconds"
  # Measured while every client still reads (they outlive this on purpose).
  for pid in "${pids[@]}"; do
    [ -r "/proc/$pid/stat" ] || echo "ffmpeg $pid ended early: $(tail -1 "$work/ffmpeg.err")" >&2
    [ -r "/proc/$pid/stat" ] && total=$(echo "$total + $(cpu_of "$pid")" | bc -l)
    kill "$pid" 2>/dev/null || true
  done
  kill "${readers[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  echo "$total"
}

printf "%-8s %-16s %-16s %s\n" clients "fotello CPU s" "ffmpeg CPU s" ratio
for clients in 1 10; do
  f=$(fotello "$clients")
  g=$(ffmpeg_serving "$clients")
  printf "%-8s %-16s %-16s %s\n" "$clients" "$f" "$g" "$(echo "scale=3; $f / $g" | bc -l)"
done
echo "($seconds s of serving each; ffmpeg's figure includes its test pattern, drawtext and encoding)"
"$measure" delay 100 10
