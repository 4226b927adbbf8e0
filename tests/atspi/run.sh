#!/usr/bin/env bash
# Reads ZELTA Control over AT-SPI as a screen reader does: starts the window
# on a virtual X display with a D-Bus session and an accessibility bus of its
# own, and runs read_rows.py against it. Needs the Debian packages xvfb,
# xauth, dbus-daemon, at-spi2-core and python3-pyatspi; exits 77 (skipped)
# without them.
#   tests/atspi/run.sh [path/to/zelta-control] [script]
# (default: build/src/zelta-control, read_rows.py). read_rows.py reads the
# window started here; other scripts start the program ($ZELTA_PROGRAM)
# themselves. Drafts go to a temporary XDG_STATE_HOME, never the real one.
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
export XDG_STATE_HOME ZELTA_PROGRAM="$program"
app=
if [ "$script" = read_rows.py ]; then
  # Qt talks to the accessibility bus only while a screen reader is on, or
  # when told to always.
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$program" &
  app=$!
fi
trap 'kill $app $bus 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$XDG_STATE_HOME"' EXIT
/usr/bin/python3 "$here/$script"
