#!/usr/bin/env bash
# Builds the .deb from the build tree, as ./dev deb does but into a temporary
# folder, and checks it the way Debian does: lintian with info and pedantic
# tags, then the packaged (stripped) programs run.
#   check_deb.sh CPACK BUILD_DIR
# Exit status 0 pass, 1 fail, 77 skip (lintian is not installed).
set -u
cpack=$1
build=$2

if ! command -v lintian >/dev/null; then
  echo "SKIP: lintian is not installed (./dev test installs it)"
  exit 77
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! "$cpack" -G DEB -B "$tmp/out" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
debs=("$tmp"/out/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  cat "$tmp/cpack.log"
  echo "FAIL: cpack made no single .deb: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}
echo "built $(basename "$deb")"

# --- lintian: nothing at all, not even info or pedantic tags ----------------
# (root gets a warning about itself on standard error, which is not a tag)
lintian -I --pedantic "$deb" >"$tmp/lintian.txt" 2>"$tmp/lintian.err"
rc=$?
cat "$tmp/lintian.txt"
if [ $rc -ne 0 ] && [ ! -s "$tmp/lintian.txt" ]; then
  cat "$tmp/lintian.err"
  fail "lintian exited $rc"
fi
grep -q '^[EWIPX]: ' "$tmp/lintian.txt" && fail "lintian reports the tags above"

# --- the package's own files -------------------------------------------------
dpkg-deb -x "$deb" "$tmp/root" || fail "dpkg-deb -x"
doc=$tmp/root/usr/share/doc/zelta-control
version=$(dpkg-deb -f "$deb" Version)
top=$(gzip -dc "$doc/changelog.Debian.gz" 2>/dev/null | sed -n '1s/^zelta-control (\([^)]*\)).*/\1/p')
[ "$top" = "$version" ] || fail "changelog.Debian.gz starts at '$top', the package is $version"
head -1 "$doc/copyright" 2>/dev/null |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
# The system's triggers build the MIME and desktop databases; the package
# carries none of its own.
for cache in usr/share/mime/mime.cache usr/share/applications/mimeinfo.cache; do
  [ ! -e "$tmp/root/$cache" ] || fail "the package holds $cache"
done

# --- the stripped programs still run ------------------------------------------
for program in zeltactl zelta-control; do
  f=$tmp/root/usr/bin/$program
  if [ ! -x "$f" ]; then
    fail "usr/bin/$program missing"
    continue
  fi
  if readelf -S "$f" | grep -qE ' \.(comment|debug_[a-z]+|symtab) '; then
    fail "usr/bin/$program keeps sections a stripped program has not"
  fi
done
if [ -x "$tmp/root/usr/bin/zeltactl" ]; then
  "$tmp/root/usr/bin/zeltactl" --help >"$tmp/help.txt" 2>&1 || { cat "$tmp/help.txt"; fail "zeltactl --help"; }
fi
if [ -x "$tmp/root/usr/bin/zelta-control" ]; then
  # A window program runs until closed: still running after 3 s means it started.
  QT_QPA_PLATFORM=offscreen timeout 3 "$tmp/root/usr/bin/zelta-control" >"$tmp/app.log" 2>&1
  rc=$?
  [ $rc -eq 124 ] || { cat "$tmp/app.log"; fail "packaged zelta-control ended at start with status $rc"; }
fi

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package checks passed"
