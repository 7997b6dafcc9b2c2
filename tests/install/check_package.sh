#!/usr/bin/env bash
# Builds the Debian package into a temporary folder, reads the hardening of
# its programs back from the binaries, and checks it with lintian.
#   check_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "$*"; exit 1; }
(cd "$out" && cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1) ||
  { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/vestora_*.deb)
dpkg-deb -c "$deb" > "$out/contents"
grep -q "./usr/bin/vestora-cli$" "$out/contents" || fail "vestora-cli is not in the package"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt6widgets6' <<<"$depends" || fail "the package's dependencies were not found"

# What dpkg-buildflags asks for, read back from the packaged programs: a
# position-independent executable, read-only relocations bound at start
# (relro, now), the stack protector and the fortified C library calls.
dpkg-deb -x "$deb" "$out/tree"
for program in vestora vestora-cli; do
  binary=$out/tree/usr/bin/$program
  readelf -hW "$binary" | grep -q 'Type: *DYN' || fail "$program is not position-independent"
  readelf -lW "$binary" | grep -q 'GNU_RELRO' || fail "$program has no read-only relocations"
  readelf -dW "$binary" | grep -qE 'BIND_NOW|FLAGS_1.*NOW' || fail "$program is not bound now"
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  grep -qE '__[a-z0-9_]+_chk@' <<<"$symbols" || fail "$program calls no fortified function"
  ! readelf -SW "$binary" | grep -q '\.comment' || fail "$program keeps the compiler's .comment"
done

# Lintian with every tag shown. Each tag it may still give is explained in
# the README ("The Debian package"); any other fails the test. Its note that
# it runs as root, which CI does, goes to standard error and is dropped.
rc=0
report=$(lintian -I -E --pedantic --tag-display-limit 0 --fail-on none "$deb" 2>/dev/null) || rc=$?
[ -z "$report" ] || echo "$report"
[ "$rc" -eq 0 ] || fail "lintian did not run (status $rc)"
explained=('^I: vestora: spelling-error-in-binary neede needed \[usr/bin/vestora\]$')
if ! dpkg-deb -f "$deb" Maintainer | grep -q '<'; then
  # The maintainer without a mail address (VESTORA_MAINTAINER unset).
  explained+=('^E: vestora: malformed-contact Maintainer '
              '^W: vestora: syntax-error-in-debian-changelog "badly formatted trailer line" '
              '^W: vestora: syntax-error-in-debian-changelog "found eof where expected more change data or trailer" ')
fi
unexplained=$(grep -E '^[EWIPXO]: ' <<<"$report" | grep -vE "$(IFS='|'; echo "${explained[*]}")" || true)
[ -z "$unexplained" ] || fail "lintian found what the README does not explain: $unexplained"
echo "package ok: $(basename "$deb")"
