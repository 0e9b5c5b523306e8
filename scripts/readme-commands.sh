#!/usr/bin/env bash
# Runs, as they are written, the README's script commands that the test
# suite cannot run itself: the quick start's first command (it starts the
# window, here under Xvfb for a while) and the benchmark commands. The test
# and package commands are left out: CI runs them before this, and this one
# last.
set -euo pipefail
cd "$(dirname "$0")/.."

# The README's `scripts/...` commands: the lines of its ```sh blocks and its
# inline ones; lines with [OPTIONS] show a form, not a command.
mapfile -t commands < <(python3 - <<'PY'
import re
text = open("README.md", encoding="utf-8").read()
found = []
for block in re.findall(r"```sh\n(.*?)```", text, re.S):
    for line in block.splitlines():
        command = line.split("#")[0].strip()
        if command.startswith("scripts/"):
            found.append(command)
found += [c for c in re.findall(r"`(scripts/[^`]*)`", text) if "[" not in c]
print("\n".join(dict.fromkeys(found)))
PY
)

work=$(mktemp -d /tmp/fotello-readme-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The window must come up and keep running; it is then stopped.
run_window() {
  local command=$1 settings=build/bin/fotello.ini
  [ -e "$settings" ] && cp -p "$settings" "$work/kept.ini"
  HOME="$work" setsid xvfb-run -a $command >"$work/window.log" 2>&1 &
  local runner=$! started=0
  for _ in $(seq 900); do
    if pgrep -x -s "$runner" fotello >/dev/null; then started=1; break; fi
    kill -0 "$runner" 2>/dev/null || break
    sleep 1
  done
  [ "$started" = 1 ] && sleep 10
  local alive=0
  pgrep -x -s "$runner" fotello >/dev/null && alive=1
  kill -TERM -- "-$runner" 2>/dev/null || true
  wait "$runner" 2>/dev/null || true
  rm -f "$settings"
  [ -e "$work/kept.ini" ] && mv "$work/kept.ini" "$settings"
  if [ "$alive" != 1 ]; then
    echo "readme-commands: '$command' did not keep the window running:" >&2
    cat "$work/window.log" >&2
    return 1
  fi
}

failed=0
for command in "${commands[@]}"; do
  case "$command" in
    scripts/test.sh*|scripts/package-deb.sh*|scripts/try-deb.sh*|scripts/readme-commands.sh) continue ;;
  esac
  echo "== $command"
  if [ "$command" = scripts/run.sh ]; then
    run_window "$command" || failed=1
    continue
  fi
  if ! $command >"$work/out" 2>&1; then
    echo "readme-commands: '$command' failed:" >&2
    tail -20 "$work/out" >&2
    failed=1
  elif grep -E "ERROR OCCURRED|Syntax error" "$work/out" >&2; then
    echo "readme-commands: '$command' printed an error" >&2
    failed=1
  else
    tail -8 "$work/out"
  fi
done
exit "$failed"
