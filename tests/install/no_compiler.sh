#!/usr/bin/env bash
# Stands in for the compiler and the linker (as their launcher): writes the
# file named by -o empty, and an empty dependency file where -MF names one.
# The install check builds a folder with it to see what a build makes
# besides the programs, without compiling them.
out=
dep=
while [ $# -gt 0 ]; do
  case $1 in
    -o) out=$2; shift ;;
    -MF) dep=$2; shift ;;
  esac
  shift
done
if [ -z "$out" ]; then
  echo "no_compiler.sh: no -o in the command" >&2
  exit 1
fi
: >"$out" || exit 1
[ -z "$dep" ] || printf '%s:\n' "$out" >"$dep"
