#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a Linux desktop
# reads from it: the programs, the menu entry, icons, MIME type, AppStream
# data and manual pages; and that a build folder where only the programs
# were built (as ./dev run builds them) installs all the same.
#   check_install.sh CMAKE BUILD_DIR SOURCE_DIR
# Exit status 0 pass, 1 fail, 77 skip (a checking tool is not installed).
set -u
cmake=$1
build=$2
source=$3

for tool in desktop-file-validate update-desktop-database appstreamcli xmllint update-mime-database groff gzip timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (./dev installs it)"
    exit 77
  fi
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/usr
if ! "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

app_id=org.zelta.ZeltaControl
desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
mimexml=$prefix/share/mime/packages/zelta-control.xml
sizes="32 48 64 128 256"

# --- every file is there ----------------------------------------------------
expected=(
  bin/zelta-control bin/zeltactl
  "share/applications/$app_id.desktop"
  "share/metainfo/$app_id.metainfo.xml"
  share/mime/packages/zelta-control.xml
  share/man/man1/zeltactl.1.gz share/man/man1/zelta-control.1.gz
  share/doc/zelta-control/copyright share/doc/zelta-control/changelog.Debian.gz
  share/doc/zelta-control/README.md
)
for n in $sizes; do expected+=("share/icons/hicolor/${n}x${n}/apps/zelta-control.png"); done
all_there() { # all_there PREFIX WHAT
  for f in "${expected[@]}"; do
    [ -f "$1/$f" ] || fail "$2: missing $f"
  done
}
all_there "$prefix" "cmake --install"
for f in bin/zelta-control bin/zeltactl; do
  [ -x "$prefix/$f" ] || fail "$f is not executable"
done

# --- icons: PNG files of the size their folder names ------------------------
png_size() { # prints "WIDTHxHEIGHT" from the PNG header, or nothing
  local sig
  sig=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
  [ "$sig" = 89504e470d0a1a0a ] || return
  od -An -tu1 -j16 -N8 "$1" |
    awk '{ printf "%dx%d", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8 }'
}
for n in $sizes; do
  f=$prefix/share/icons/hicolor/${n}x${n}/apps/zelta-control.png
  [ -f "$f" ] || continue
  got=$(png_size "$f")
  [ "$got" = "${n}x${n}" ] || fail "icon ${n}x${n} is '${got:-not a PNG}'"
done

# --- desktop entry ----------------------------------------------------------
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
  key() { sed -n "s/^$1=//p" "$desktop"; }
  [ "$(key Name)" = "ZELTA Control" ] || fail "desktop Name is '$(key Name)'"
  # The file manager hands over the one file that was opened.
  [ "$(key Exec)" = "zelta-control %f" ] || fail "desktop Exec is '$(key Exec)'"
  # The file manager's "open with" list comes from this cache, which the
  # install itself writes.
  if [ -f "$prefix/share/applications/mimeinfo.cache" ]; then
    grep -qx "application/x-zelta-playlist=\(.*;\)\?$app_id.desktop;.*" \
      "$prefix/share/applications/mimeinfo.cache" ||
      fail "update-desktop-database does not offer $app_id.desktop for application/x-zelta-playlist"
  else
    fail "cmake --install did not update the desktop database (no mimeinfo.cache)"
  fi
  grep -q '^Categories=.*Utility;' "$desktop" || fail "desktop entry not in Utility"
  icon=$(key Icon)
  for n in $sizes; do
    [ -f "$prefix/share/icons/hicolor/${n}x${n}/apps/$icon.png" ] ||
      fail "desktop Icon '$icon' has no ${n}x${n} picture"
  done
fi

# --- AppStream metadata -----------------------------------------------------
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $metainfo"
  grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id is not $app_id"
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "metainfo does not launch $app_id.desktop"
fi

# --- MIME type: well formed, and the database compiles it -------------------
if [ -f "$mimexml" ]; then
  xmllint --noout "$mimexml" || fail "xmllint $mimexml"
  mimedb=$prefix/share/mime
  # The install compiles the prefix's database itself.
  if [ -f "$mimedb/mime.cache" ]; then
    grep -qx '50:application/x-zelta-playlist:\*\.zvl' "$mimedb/globs2" ||
      fail "*.zvl is not application/x-zelta-playlist"
    grep -qx 'application/x-zelta-playlist text/plain' "$mimedb/subclasses" ||
      fail "the playlist type is not a sub-class of text/plain"
    grep -qx 'application/x-zelta-playlist:zelta-control' "$mimedb/icons" ||
      fail "the playlist type does not use the application icon"
    grep -q '<comment>ZELTA control playlist</comment>' \
      "$mimedb/application/x-zelta-playlist.xml" 2>/dev/null ||
      fail "the playlist type has no comment 'ZELTA control playlist'"
  else
    fail "cmake --install did not update the MIME database (no mime.cache)"
  fi
fi

# --- the installed programs run ---------------------------------------------
zeltactl=$prefix/bin/zeltactl
if [ -x "$zeltactl" ]; then
  "$zeltactl" --help >"$tmp/help.txt" 2>&1
  rc=$?
  [ $rc -eq 0 ] || { cat "$tmp/help.txt"; fail "zeltactl --help exited $rc"; }
  grep -q '^Usage: zeltactl' "$tmp/help.txt" || fail "zeltactl --help prints no usage"
fi
# --version needs no display; the version is the project's.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
for p in zelta-control zeltactl; do
  [ -x "$prefix/bin/$p" ] || continue
  got=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/$p" --version 2>&1)
  [ "$got" = "$p $version" ] || fail "$p --version printed '$got', not '$p $version'"
done
if [ -x "$prefix/bin/zelta-control" ]; then
  # A window program runs until closed: still running after 3 s means it started.
  QT_QPA_PLATFORM=offscreen timeout 3 "$prefix/bin/zelta-control" >"$tmp/app.log" 2>&1
  rc=$?
  [ $rc -eq 124 ] || { cat "$tmp/app.log"; fail "zelta-control ended at start with status $rc"; }
fi

# --- manual pages render cleanly and cover every command --------------------
for page in zeltactl zelta-control; do
  f=$prefix/share/man/man1/$page.1.gz
  [ -f "$f" ] || continue
  warnings=$(gzip -dc "$f" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$page.1 renders with warnings: $warnings"
done
manpage=$prefix/share/man/man1/zeltactl.1.gz
if [ -f "$manpage" ] && [ -f "$tmp/help.txt" ]; then
  commands=$(sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p' "$tmp/help.txt")
  [ -n "$commands" ] || fail "no commands found in zeltactl --help"
  for c in $commands; do
    gzip -dc "$manpage" | grep -q "^\.B zeltactl $c\$" ||
      fail "zeltactl.1 has no synopsis line for '$c'"
  done
fi

# --- a database tool missing when the install runs --------------------------
# Its PATH has update-desktop-database alone: the install says in one line
# what is missing and from which package, updates the other database, and
# succeeds.
tools=$tmp/tools
mkdir -p "$tools"
ln -s "$(command -v update-desktop-database)" "$tools/"
prefix2=$tmp/usr2
if PATH=$tools "$cmake" --install "$build" --prefix "$prefix2" >"$tmp/install2.log" 2>&1; then
  missing=$(grep -c 'is missing' "$tmp/install2.log")
  [ "$missing" -eq 1 ] || { cat "$tmp/install2.log"; fail "$missing lines say a tool is missing, not 1"; }
  grep -qx -- "-- Not updating $prefix2/share/mime: update-mime-database is missing (Debian package shared-mime-info), so the file manager may not know .zvl files" "$tmp/install2.log" ||
    { cat "$tmp/install2.log"; fail "the install does not name update-mime-database and shared-mime-info"; }
  [ -f "$prefix2/bin/zelta-control" ] || fail "the install without update-mime-database left out the program"
  [ ! -e "$prefix2/share/mime/mime.cache" ] || fail "a MIME database was written without update-mime-database"
  [ -f "$prefix2/share/applications/mimeinfo.cache" ] ||
    fail "the desktop database was not updated while only update-mime-database was missing"
else
  cat "$tmp/install2.log"
  fail "cmake --install fails when update-mime-database is missing"
fi

# --- a build folder of the programs alone ---------------------------------
# ./dev run configures without the tests and builds the two programs only:
# that folder must install everything too. The compiler and the linker are
# stood in for (each output an empty file), so that what is checked is the
# build's graph, in seconds; the programs themselves were checked above.
only=$tmp/programs-only
generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt")
stand_in="bash;$source/tests/install/no_compiler.sh"
if ! "$cmake" -S "$source" -B "$only" ${generator:+-G "$generator"} -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELTA_TESTS=OFF \
    "-DCMAKE_CXX_COMPILER_LAUNCHER=$stand_in" "-DCMAKE_CXX_LINKER_LAUNCHER=$stand_in" >"$tmp/only-configure.log" 2>&1; then
  cat "$tmp/only-configure.log"
  fail "configuring a build folder without the tests"
elif ! "$cmake" --build "$only" -j2 --target zelta-control zeltactl >"$tmp/only-build.log" 2>&1; then
  tail -n 30 "$tmp/only-build.log"
  fail "building the programs alone"
elif ! "$cmake" --install "$only" --prefix "$tmp/only-usr" >"$tmp/only-install.log" 2>&1; then
  cat "$tmp/only-install.log"
  fail "cmake --install after building the programs alone"
else
  all_there "$tmp/only-usr" "cmake --install after building the programs alone"
fi

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "install checks passed"
