#!/usr/bin/env bash
# Checks a built package with lintian, installs it on this machine, runs both
# programs once (fotello-snap --version, and the window under Xvfb for a few
# seconds), then purges it and checks that the service's user went with it.
# Usage: scripts/try-deb.sh build/fotello_<version>_amd64.deb
set -euo pipefail
deb=$(realpath "$1")

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
# Errors fail the run; warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "$deb"

/usr/bin/fotello-snap --version
test -f /usr/share/man/man1/fotello-snap.1.gz
test -f /usr/share/man/man1/fotello.1.gz
test -f /usr/share/doc/fotello/copyright
test -f /usr/lib/systemd/system/fotello-snap@.service
test -f /usr/share/applications/fotello.desktop
if command -v systemd-sysusers >/dev/null && ! getent passwd fotello >/dev/null; then
  echo "try-deb: the package did not make the service's user fotello" >&2
  exit 1
fi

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

DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get purge -y -qq fotello
if getent passwd fotello >/dev/null; then
  echo "try-deb: the purge left the user fotello behind" >&2
  exit 1
fi
echo "try-deb: fotello-snap and the window ran from the package, and it was purged"
