#!/usr/bin/env bash
# Reads ZELTA Control over AT-SPI as a screen reader does: starts the window
# on a virtual X display with a D-Bus session and an accessibility bus of its
# own, and runs read_rows.py against it. Needs the Debian packages xvfb,
# xauth, dbus-daemon, at-spi2-core and python3-pyatspi; exits 77 (skipped)
# without them.
#   tests/atspi/run.sh [path/to/zelta-control] [script]
# (default: build/src/zelta-control, read_rows.py). The scripts start the
# program ($ZELTA_PROGRAM) themselves, once their listeners are registered:
# a window that starts first may miss them and never send those events.
# Drafts go to a temporary XDG_STATE_HOME, recent playlists to a temporary
# XDG_CONFIG_HOME and XDG_DATA_HOME, never the real ones.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:-$here/../../build/src/zelta-control}")
script=${2:-read_rows.py}
launcher=/usr/libexec/at-spi-bus-launcher

if [ "${ZELTA_ATSPI_INNER:-}" != 1 ]; then
  for tool in xvfb-run xauth dbus-run-session "$launcher"; do
    command -v "$tool" >/dev/null || { echo "missing $tool: skipped"; exit 77; }
  done
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "missing python3-pyatspi: skipped"; exit 77; }
  export ZELTA_ATSPI_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- bash "$0" "$program" "$script"
fi

"$launcher" --launch-immediately &
bus=$!
XDG_STATE_HOME=$(mktemp -d)
XDG_CONFIG_HOME=$XDG_STATE_HOME/config
XDG_DATA_HOME=$XDG_STATE_HOME/data
export XDG_STATE_HOME XDG_CONFIG_HOME XDG_DATA_HOME ZELTA_PROGRAM="$program"
trap 'kill $bus 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$XDG_STATE_HOME"' EXIT
/usr/bin/python3 "$here/$script"
