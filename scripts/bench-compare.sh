#!/usr/bin/env bash
# Whole-process comparisons with the programs users would run instead, side
# by side: each pair runs in turn (ours, theirs, ours, theirs, ...) after one
# warm-up of each, and the median ratio ours/theirs of processor time
# (user + system) and of wall time is printed with its range.
# Usage: scripts/bench-compare.sh [RUNS [NAME]...]   (built by scripts/bench.sh)
# RUNS defaults to 5; NAMEs choose among snapshot, publish, timelapse and
# cleanup (default all).
# The FTP (pyftpdlib, with Debian's python3) and WebDAV (nginx) servers are
# started on free ports of 127.0.0.1 and stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
snap=$root/build/bin/fotello-snap
runs=${1:-5}
shift || true
wanted=" ${*:-snapshot publish timelapse cleanup} "
want() { [[ $wanted == *" $1 "* ]]; }
work=$(mktemp -d /tmp/fotello-compare-XXXXXX)
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# "CPU WALL" seconds of one run of a shell command; a failure stops the script.
measure() {
  if ! /usr/bin/time -f "%U %S %e" -o "$work/time" bash -c "$1" >"$work/out" 2>&1; then
    echo "bench-compare: failed: $1" >&2
    tail -5 "$work/out" >&2
    exit 1
  fi
  awk '{printf "%.3f %.3f\n", $1 + $2, $3}' "$work/time"
}

# compare NAME OURS THEIRS [SETUP]: SETUP runs before each run, untimed.
compare() {
  local name=$1 ours=$2 theirs=$3 setup=${4:-true}
  bash -c "$setup"; measure "$ours" >/dev/null
  bash -c "$setup"; measure "$theirs" >/dev/null
  : >"$work/pairs"
  for _ in $(seq "$runs"); do
    bash -c "$setup"; a=$(measure "$ours")
    bash -c "$setup"; b=$(measure "$theirs")
    echo "$a $b" >>"$work/pairs"
  done
  python3 - "$name" "$work/pairs" <<'PY'
import statistics, sys
name, path = sys.argv[1], sys.argv[2]
pairs = [list(map(float, line.split())) for line in open(path)]
def ratio(i, j):
    values = sorted(p[i] / p[j] for p in pairs if p[j] > 0)
    return "%.2f (%.2f-%.2f)" % (statistics.median(values), values[0], values[-1])
print("%-34s cpu %-18s wall %-18s ours %.2f s, theirs %.2f s cpu (median)" % (
    name, ratio(0, 2), ratio(1, 3),
    statistics.median(p[0] for p in pairs), statistics.median(p[2] for p in pairs)))
PY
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

# One snapshot of a 352 x 288 test picture into a JPEG file.
: >"$work/snap.ini"
"$snap" --settings "$work/snap.ini" --source testsrc:352x288 --output "$work/snap.jpg" --quiet
want snapshot && compare "snapshot: fotello-snap / fswebcam" \
  "$snap --settings $work/snap.ini --source testsrc:352x288 --output $work/snap.jpg --quiet" \
  "fswebcam -q -d TEST -r 352x288 --no-banner $work/fswebcam.jpg"

# 20 snapshots published over FTP and WebDAV, against one curl per picture
# uploading a temporary name and renaming it over the target.
pictures=20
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
  "$snap --settings $work/ftp.ini --source testsrc:352x288 --count $pictures --every 0.01 --quiet" \
  "for i in \$(seq $pictures); do curl -sS -u camera:secret -T $picture -Q '-RNFR .cam.jpg.part' -Q '-RNTO cam.jpg' ftp://127.0.0.1:$ftp_port/.cam.jpg.part; done"
compare "publish WebDAV: fotello-snap / curl" \
  "$snap --settings $work/dav.ini --source testsrc:352x288 --count $pictures --every 0.01 --quiet" \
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

# The storage budget removing 2,000 pictures older than 10 days from an
# archive of 2,100 (fotello-snap also takes the snapshot that it archives),
# against find -delete of the same files.
printf '[Camera1]\nFile=%s\n[Fotello]\nArchive=%s\nKeepDaysOn=1\nKeepDays=10\n' \
  "$work/budget.jpg" "$work/archive" >"$work/budget.ini"
cp "$work/snap.jpg" "$work/picture.jpg"
fill_archive="rm -rf $work/archive && mkdir $work/archive && /usr/bin/python3 -c '
import os
os.chdir(\"$work/archive\")
picture = open(\"$work/picture.jpg\", \"rb\").read()
for i in range(2100):
    name = (\"25-01-01_00%04d.jpg\" if i < 2000 else \"26-12-15_00%04d.jpg\") % (1000 + i % 2000)
    open(name, \"wb\").write(picture)
    if i < 2000:
        os.utime(name, (1735689600, 1735689600))
'"
want cleanup && compare "clean-up: fotello-snap / find -delete" \
  "$snap --settings $work/budget.ini --source testsrc:352x288 --output $work/budget-out.jpg --archive --quiet" \
  "find $work/archive -name '*.jpg' -mtime +10 -delete" \
  "$fill_archive"
exit 0
