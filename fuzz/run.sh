#!/usr/bin/env bash
# Builds the INI fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it. Only the Qt-free parser sources
# are compiled in.
#   fuzz/run.sh [OUT_DIR] [libFuzzer options...]
#   fuzz/run.sh build/fuzz -max_total_time=600
# New corpus entries go to OUT_DIR/corpus, crash inputs to OUT_DIR/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=$root/build/fuzz
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  out=$1
  shift
fi
mkdir -p "$out/corpus"
out=$(cd "$out" && pwd)

cxx=${FUZZ_CXX:-clang++}
sources=(
  "$here/fuzz_ini.cpp"
  "$root/src/files/inifile.cpp"
  "$root/src/files/playlistfile.cpp"
  "$root/src/files/playlistreader.cpp"
  "$root/src/model/playlist.cpp"
  "$root/src/model/errors.cpp"
  "$root/src/model/textitem.cpp"
)
binary=$out/fuzz_ini
stale=0
[ -x "$binary" ] || stale=1
for f in "${sources[@]}" "$root"/src/files/*.h "$root"/src/model/*.h "$0"; do
  [ "$f" -nt "$binary" ] && stale=1
done
if [ "$stale" = 1 ]; then
  "$cxx" -std=c++20 -g -O1 -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$root/src" "${sources[@]}" -o "$binary"
fi

exec "$binary" -dict="$here/ini.dict" -artifact_prefix="$out/" "$@" "$out/corpus" "$here/corpus"
