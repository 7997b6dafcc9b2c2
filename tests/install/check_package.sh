#!/usr/bin/env bash
# Builds the Debian package into a temporary folder and checks it with lintian.
#   check_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$out" && cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1) ||
  { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/vestora_*.deb)
dpkg-deb -c "$deb" > "$out/contents"
grep -q "./usr/bin/vestora-cli$" "$out/contents" || { echo "vestora-cli is not in the package"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt6widgets6' <<<"$depends" || { echo "the package's dependencies were not found"; exit 1; }
# Lintian fails on an error (not on a warning); its note that it runs as
# root, which CI does, goes to standard error and is dropped.
rc=0
report=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null) || rc=$?
[ -z "$report" ] || echo "$report"
[ "$rc" -eq 0 ] || { echo "lintian found errors in the package"; exit 1; }
echo "package ok: $(basename "$deb")"
