#!/usr/bin/env bash
# Installs a built package on this machine and runs both programs once:
# fotello-snap --version, and the window under Xvfb for a few seconds.
# Usage: scripts/try-deb.sh build/fotello_<version>_amd64.deb
set -euo pipefail
deb=$(realpath "$1")

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "$deb"

/usr/bin/fotello-snap --version
ls /usr/share/man/man1/fotello-snap.1* >/dev/null
test -f /usr/lib/systemd/system/fotello-snap@.service
test -f /usr/share/applications/fotello.desktop

# The window must start and keep running; it is then ended by the timeout.
home=$(mktemp -d)
status=0
HOME="$home" xvfb-run -a timeout -s TERM 15 /usr/bin/fotello >"$home/window.log" 2>&1 || status=$?
if [ "$status" -ne 124 ]; then
  echo "try-deb: the window ended on its own (status $status) instead of running:" >&2
  cat "$home/window.log" >&2
  rm -rf "$home"
  exit 1
fi
rm -rf "$home"
echo "try-deb: fotello-snap and the window ran from the package"
