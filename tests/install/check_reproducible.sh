#!/usr/bin/env bash
# Builds the package a second time from a copy of the sources (another
# folder, fresh file times, the tests and benchmarks left out) and compares
# it byte for byte with the package of BUILD_DIR.
#   check_reproducible.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap '[ -n "${VESTORA_KEEP:-}" ] || rm -rf "$work"' EXIT
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

# The package of the first build takes its times from the last commit itself;
# the copy has no history, so it is given that date as a builder would.
(cd "$work" && mkdir first && cpack --config "$build/CPackConfig.cmake" -B "$work/first" >"$work/first.log" 2>&1) ||
  { cat "$work/first.log"; exit 1; }

# The sources as a checkout of the same commit has them: what git tracks and
# what it would add, without the build folders.
mkdir "$work/src"
(cd "$src" && git ls-files -co --exclude-standard -z | xargs -0 tar -cf - --no-recursion) |
  tar -xmf - -C "$work/src"
options=(-G "$(cache CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE="$(cache CMAKE_BUILD_TYPE)"
         -DCMAKE_CXX_COMPILER="$(cache CMAKE_CXX_COMPILER)"
         -DVESTORA_WERROR="$(cache VESTORA_WERROR)" -DVESTORA_HARDENING="$(cache VESTORA_HARDENING)"
         -DVESTORA_MAINTAINER="$(cache VESTORA_MAINTAINER)"
         -DVESTORA_BUILD_TESTS=OFF -DVESTORA_BUILD_BENCH=OFF)
# No compiler cache: each object is compiled again.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8
cmake -S "$work/src" -B "$work/build" "${options[@]}" >"$work/second.log" 2>&1 &&
  cmake --build "$work/build" -j "$jobs" >>"$work/second.log" 2>&1 ||
  { tail -n 40 "$work/second.log"; exit 1; }
epoch=$(git -C "$src" log -1 --format=%ct)
(cd "$work" && mkdir second && SOURCE_DATE_EPOCH=$epoch \
   cpack --config "$work/build/CPackConfig.cmake" -B "$work/second" >>"$work/second.log" 2>&1) ||
  { tail -n 40 "$work/second.log"; exit 1; }

first=$(ls "$work"/first/vestora_*.deb)
second=$(ls "$work"/second/vestora_*.deb)
if ! cmp -s "$first" "$second"; then
  echo "two builds of one commit gave different packages; the files that differ:"
  for d in first second; do
    mkdir "$work/$d/tree"
    dpkg-deb -R "$work/$d/vestora_"*.deb "$work/$d/tree"
  done
  diff -rq "$work/first/tree" "$work/second/tree" || true
  ar tv "$first"; ar tv "$second"
  exit 1
fi
echo "two builds, one package: $(basename "$first") $(sha256sum "$first" | cut -c1-16)"
