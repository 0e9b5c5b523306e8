#!/usr/bin/env bash
# Whole-process comparisons with the programs users would run instead, side
# by side, on the same input: each pair runs in turn (ours, theirs, ours,
# theirs, ...) after one warm-up of each, and the median ratio ours/theirs
# of processor time (user + system, from the kernel's own accounting of the
# finished process, to the microsecond) and of wall time is printed with its
# range. The chain row compares the benchmark program's own figures instead.
# Usage: scripts/bench-compare.sh [RUNS [NAME]...]   (built by scripts/bench.sh)
# RUNS defaults to 5; NAMEs choose among version, snapshot, chain, publish,
# timelapse and cleanup (default all). FOTELLO_SNAP names another build of
# fotello-snap to compare.
# The FTP (pyftpdlib, with Debian's python3) and WebDAV (nginx) servers are
# started on free ports of 127.0.0.1 and stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
snap=${FOTELLO_SNAP:-$root/build/bin/fotello-snap}
runs=${1:-5}
shift || true
wanted=" ${*:-version snapshot chain publish timelapse cleanup} "
want() { [[ $wanted == *" $1 "* ]]; }
work=$(mktemp -d /tmp/fotello-compare-XXXXXX)
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# "CPU WALL" seconds of one run of a command: the processor time that wait4
# reports for it and everything it waited for. A command without shell
# syntax runs directly, so no shell's start is counted; a failure stops the
# script, unless a second argument says any exit status will do.
measure() {
  if ! python3 - "$1" "$work/out" "${2:-}" >"$work/time" <<'PY'
import os, shlex, sys, time
command, log, any_exit = sys.argv[1], sys.argv[2], sys.argv[3] == "any-exit"
plain = not any(c in command for c in "|&;<>()$`*?[]{}~\\\"'\n")
argv = shlex.split(command) if plain else ["bash", "-c", command]
with open(log, "wb") as out:
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        os.dup2(out.fileno(), 1)
        os.dup2(out.fileno(), 2)
        try:
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - start
if os.waitstatus_to_exitcode(status) != 0 and not any_exit:
    sys.exit(1)
print("%.6f %.6f" % (usage.ru_utime + usage.ru_stime, wall))
PY
  then
    echo "bench-compare: failed: $1" >&2
    tail -5 "$work/out" >&2
    exit 1
  fi
  cat "$work/time"
}

# The median ratio of the pairs in FILE ("OURS_CPU OURS_WALL THEIRS_CPU
# THEIRS_WALL" a line), with its range, under NAME.
report() {
  python3 - "$1" "$2" <<'PY'
import statistics, sys
name, path = sys.argv[1], sys.argv[2]
pairs = [list(map(float, line.split())) for line in open(path)]
def ratio(i, j):
    values = sorted(p[i] / p[j] for p in pairs if p[j] > 0)
    return "%.2f (%.2f-%.2f)" % (statistics.median(values), values[0], values[-1])
def seconds(i):
    value = statistics.median(p[i] for p in pairs)
    return "%.1f ms" % (value * 1000) if value < 1 else "%.2f s" % value
print("%-44s cpu %-18s wall %-18s ours %s, theirs %s cpu (median)" % (
    name, ratio(0, 2), ratio(1, 3), seconds(0), seconds(2)))
PY
}

# compare NAME OURS THEIRS [SETUP [any-exit]]: SETUP runs before each run,
# untimed; with any-exit, THEIRS may end with any status.
compare() {
  local name=$1 ours=$2 theirs=$3 setup=${4:-true} theirs_exit=${5:-}
  bash -c "$setup"; measure "$ours" >/dev/null
  bash -c "$setup"; measure "$theirs" "$theirs_exit" >/dev/null
  : >"$work/pairs"
  for _ in $(seq "$runs"); do
    bash -c "$setup"; a=$(measure "$ours")
    bash -c "$setup"; b=$(measure "$theirs" "$theirs_exit")
    echo "$a $b" >>"$work/pairs"
  done
  report "$name" "$work/pairs"
}

# A free port of 127.0.0.1.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
wait_for_port() {
  for _ in $(seq 100); do
    if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $1), 0.2)" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "bench-compare: no server on port $1" >&2
  exit 1
}

echo "ratio ours/theirs: median (min-max) of $runs interleaved runs"

# Start-up alone: each program's --version (fswebcam's ends with status 255).
want version && compare "start-up: fotello-snap / fswebcam --version" \
  "$snap --version" "fswebcam --version" true any-exit

# One snapshot from the same 640 x 480 JPEG file on both sides, each
# stamping the date and time in its default way, into a JPEG file.
ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=640x480,noise=alls=6:allf=t" \
  -frames:v 1 -q:v 3 "$work/input.jpg"
: >"$work/snap.ini"
"$snap" --settings "$work/snap.ini" --source "file://$work/input.jpg" --output "$work/snap.jpg" --quiet
want snapshot && compare "snapshot of a JPEG file: fotello-snap / fswebcam" \
  "$snap --settings $work/snap.ini --source file://$work/input.jpg --output $work/snap.jpg --quiet" \
  "fswebcam -q -d FILE:$work/input.jpg -r 640x480 --scale 352x288 $work/fswebcam.jpg"

# The processing chain of one grabbed frame of each size, brought to 352 x
# 288, against the same chain written with OpenCV's calls: the benchmark
# program's CPU time per frame, both sides in one process, repetition by
# repetition.
if want chain; then
  "$root/build/bench/fotello_bench" --benchmark_filter='BM_(SnapshotChain|OpenCvChain)/' \
    --benchmark_repetitions="$runs" --benchmark_format=json >"$work/chain.json" 2>/dev/null
  python3 - "$work/chain.json" <<'PY'
import json, statistics, sys
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    name, w, h = b["run_name"].split("/")
    runs.setdefault((w.split(":")[1], h.split(":")[1]), {}).setdefault(name, []).append(b["cpu_time"] * 1e-6)
for (w, h), sides in runs.items():
    ours, theirs = sides.get("BM_SnapshotChain", []), sides.get("BM_OpenCvChain", [])
    values = sorted(a / b for a, b in zip(ours, theirs))
    if not values:
        continue
    print("%-44s cpu %.2f (%.2f-%.2f)%s ours %.2f ms, theirs %.2f ms cpu (median)" % (
        "chain from %sx%s: Fotello / OpenCV" % (w, h), statistics.median(values), values[0], values[-1],
        " " * 25, statistics.median(ours), statistics.median(theirs)))
PY
fi

# 100 snapshots, 5 a second so that each one is uploaded, published over FTP
# and WebDAV, against one curl per picture
# uploading a temporary name and renaming it over the target.
pictures=100
if want publish; then
mkdir -p "$work/ftp" "$work/www" "$work/nginx-temp"
ftp_port=$(free_port)
/usr/bin/python3 "$root/tests/publish/servers/ftp_server.py" --root "$work/ftp" --user camera \
  --password secret --port "$ftp_port" >"$work/ftp.log" 2>&1 &
servers+=($!)
dav_port=$(free_port)
printf 'camera:{PLAIN}secret\n' >"$work/htpasswd"
cat >"$work/nginx.conf" <<NGINX
daemon off;
master_process off;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/nginx-temp/body;
  proxy_temp_path $work/nginx-temp/proxy;
  fastcgi_temp_path $work/nginx-temp/fastcgi;
  uwsgi_temp_path $work/nginx-temp/uwsgi;
  scgi_temp_path $work/nginx-temp/scgi;
  server {
    listen 127.0.0.1:$dav_port;
    root $work/www;
    location / {
      dav_methods PUT DELETE MOVE;
      create_full_put_path on;
      auth_basic "cameras";
      auth_basic_user_file $work/htpasswd;
    }
  }
}
NGINX
/usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -e "$work/nginx-error.log" >"$work/nginx.log" 2>&1 &
servers+=($!)
wait_for_port "$ftp_port"
wait_for_port "$dav_port"
printf 'secret\n' >"$work/secret"
chmod 600 "$work/secret"
for kind in ftp dav; do
  if [ $kind = ftp ]; then uri=ftp://127.0.0.1:$ftp_port/cam.jpg; else uri=http://127.0.0.1:$dav_port/cam.jpg; fi
  printf '[Camera1]\nFile=%s\n[Publish]\nPublishTo=%s\nPublishUser=camera\nPublishSecretFile=%s\n' \
    "$work/cam-$kind.jpg" "$uri" "$work/secret" >"$work/$kind.ini"
done
"$snap" --settings "$work/ftp.ini" --source testsrc:352x288 --quiet >/dev/null
picture=$work/cam-ftp.jpg  # the picture curl uploads
compare "publish FTP: fotello-snap / curl" \
  "$snap --settings $work/ftp.ini --source testsrc:352x288 --count $pictures --every 0.2 --quiet" \
  "for i in \$(seq $pictures); do curl -sS -u camera:secret -T $picture -Q '-RNFR .cam.jpg.part' -Q '-RNTO cam.jpg' ftp://127.0.0.1:$ftp_port/.cam.jpg.part; done"
compare "publish WebDAV: fotello-snap / curl" \
  "$snap --settings $work/dav.ini --source testsrc:352x288 --count $pictures --every 0.2 --quiet" \
  "for i in \$(seq $pictures); do curl -sS -o /dev/null -u camera:secret -T $picture http://127.0.0.1:$dav_port/.cam.jpg.part --next -sS -o /dev/null -u camera:secret -X MOVE -H 'Destination: http://127.0.0.1:$dav_port/cam.jpg' -H 'Overwrite: T' http://127.0.0.1:$dav_port/.cam.jpg.part; done"

fi

# A time-lapse of 1,000 archive pictures of 352 x 288 into H.264 (x264's own
# default quality on both sides).
if want timelapse; then
mkdir -p "$work/seq" "$work/timelapse"
ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=352x288:rate=25,noise=alls=6:allf=t" \
  -frames:v 1000 -q:v 3 "$work/seq/%04d.jpg"
i=0  # the same files under archive names, one a minute
for f in "$work"/seq/*.jpg; do
  ln "$f" "$work/timelapse/$(printf '26-12-%02d_%02d%02d00.jpg' $((1 + i / 1440)) $((i % 1440 / 60)) $((i % 60)))"
  i=$((i + 1))
done
compare "time-lapse: fotello-snap / ffmpeg" \
  "$snap timelapse --folder $work/timelapse --output $work/ours.mp4 --quiet" \
  "ffmpeg -y -hide_banner -loglevel error -framerate 25 -i $work/seq/%04d.jpg -c:v libx264 $work/theirs.mp4"
fi

# The storage budget removing N pictures older than 10 days from an archive
# of N + 100 (fotello-snap also takes the snapshot, from the JPEG file, that
# it archives: a few milliseconds), against find -delete of the same files.
cp "$work/snap.jpg" "$work/picture.jpg"
for count in 20000 100000; do
  want cleanup || break
  printf '[Camera1]\nFile=%s\n[Fotello]\nArchive=%s\nKeepDaysOn=1\nKeepDays=10\n' \
    "$work/budget.jpg" "$work/archive" >"$work/budget.ini"
  fill_archive="rm -rf $work/archive && mkdir $work/archive && /usr/bin/python3 -c '
import datetime, os
os.chdir(\"$work/archive\")
picture = open(\"$work/picture.jpg\", \"rb\").read()[:2000]
for i in range($count + 100):
    old = i < $count
    taken = datetime.datetime(2025, 1, 1) if old else datetime.datetime(2026, 12, 15)
    name = (taken + datetime.timedelta(minutes=i if old else i - $count)).strftime(\"%y-%m-%d_%H%M%S.jpg\")
    open(name, \"wb\").write(picture)
    if old:
        os.utime(name, (1735689600, 1735689600))
'"
  compare "clean-up of $count pictures: fotello-snap / find -delete" \
    "$snap --settings $work/budget.ini --source file://$work/input.jpg --output $work/budget-out.jpg --archive --quiet" \
    "find $work/archive -name '*.jpg' -mtime +10 -delete" \
    "$fill_archive"
done
exit 0
