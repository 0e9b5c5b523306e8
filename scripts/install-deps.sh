#!/usr/bin/env bash
# Installs the Debian packages that building and testing Fotello need.
# Only missing packages are installed, so a second run costs a few seconds.
# Usage: scripts/install-deps.sh [--test] [--bench]
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev qtkeychain-qt6-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
  gstreamer1.0-libav
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libgif-dev libfreetype-dev
  libfontconfig-dev libharfbuzz-dev libfribidi-dev
  libcurl4-openssl-dev libssh-dev libmosquitto-dev libmicrohttpd-dev
  fonts-dejavu-core qt6-qpa-plugins
)
for arg in "$@"; do
  case "$arg" in
    --test)
      packages+=(libgtest-dev libgmock-dev xvfb xauth
                 libtiff-tools libjpeg-turbo-progs giflib-tools pngcheck libwmf-bin fonts-urw-base35
                 imagemagick python3 python3-gi gir1.2-gst-rtsp-server-1.0
                 gstreamer1.0-plugins-base-apps gstreamer1.0-tools
                 openssh-server openssh-client openssl python3-pyftpdlib python3-openssl nginx-extras
                 clang libclang-rt-14-dev lintian mosquitto mosquitto-clients
                 fonts-noto-core fonts-noto-cjk curl ffmpeg chromium nodejs)
      # Debian's npm only where node came without one (NodeSource's has it).
      command -v npm >/dev/null 2>&1 || packages+=(npm)
      browser_test=1 ;;
    --bench)
      packages+=(libbenchmark-dev libopencv-dev fswebcam ffmpeg curl python3-pyftpdlib nginx-extras) ;;
    *) echo "install-deps: unknown option $arg" >&2; exit 2 ;;
  esac
done

browser_test=${browser_test:-0}
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# The tests start their own sshd, nginx and mosquitto, as the user, on free
# ports of 127.0.0.1. Installing those packages must not start them as system
# services listening on the developer's machine, nor enable them for the
# next boot. While apt installs, a policy-rc.d refuses every service start
# (invoke-rc.d and deb-systemd-invoke obey it; a fresh container without
# systemd starts nothing either way); the policy that was there before (a
# Docker image has one) is put back afterwards. Then the services of the
# packages this run installed are disabled again; a service the machine
# had before is left as it was.
policy=${FOTELLO_POLICY_RC_D:-/usr/sbin/policy-rc.d}
service_units=(openssh-server:ssh nginx-extras:nginx mosquitto:mosquitto)

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "install-deps: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  saved_policy=""
  if [ -e "$policy" ]; then
    saved_policy="$policy.fotello-saved"
    "${sudo_cmd[@]}" mv "$policy" "$saved_policy"
  fi
  restore_policy() {
    "${sudo_cmd[@]}" rm -f "$policy"
    if [ -n "$saved_policy" ]; then "${sudo_cmd[@]}" mv "$saved_policy" "$policy"; fi
  }
  trap restore_policy EXIT
  printf '#!/bin/sh\n# scripts/install-deps.sh: no service starts while it installs.\nexit 101\n' |
    "${sudo_cmd[@]}" tee "$policy" >/dev/null
  "${sudo_cmd[@]}" chmod 755 "$policy"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  restore_policy
  trap - EXIT
  for entry in "${service_units[@]}"; do
    package=${entry%%:*}
    unit=${entry#*:}
    [[ " ${missing[*]} " == *" $package "* ]] || continue
    if command -v systemctl >/dev/null 2>&1; then
      "${sudo_cmd[@]}" systemctl disable --quiet "$unit.service" >/dev/null 2>&1 || true
    fi
    if command -v update-rc.d >/dev/null 2>&1 && [ -e "/etc/init.d/$unit" ]; then
      "${sudo_cmd[@]}" update-rc.d "$unit" disable >/dev/null 2>&1 || true
    fi
    echo "install-deps: $unit installed for the tests; not started, not enabled"
  done
fi

# The web page's browser test drives chromium through puppeteer-core,
# pinned by its package-lock.json.
browser_folder="$(dirname "$0")/../tests/web/browser"
if [ "$browser_test" = 1 ] && [ ! -d "$browser_folder/node_modules/puppeteer-core" ]; then
  (cd "$browser_folder" && npm ci --no-audit --no-fund --loglevel=error)
fi
