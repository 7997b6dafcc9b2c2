#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks the tree with the tools a
# desktop uses, and runs the installed programs: their switches that only
# print, without a display, and vestora-cli on the installed sample.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
fail() { echo "$*"; exit 1; }
prefix=$(mktemp -d)
trap 'chmod -R u+w "$prefix"; rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
  bin/vestora
  bin/vestora-cli
  share/vestora/SAMPLDAT.KVT
  share/applications/org.vestora.Vestora.desktop
  share/mime/packages/vestora.xml
  share/metainfo/org.vestora.Vestora.metainfo.xml
  share/icons/hicolor/scalable/apps/vestora.svg
  share/icons/hicolor/48x48/apps/vestora.png
  share/icons/hicolor/scalable/mimetypes/application-x-vestora-account.svg
  share/icons/hicolor/48x48/mimetypes/application-x-vestora-account.png
  share/man/man1/vestora.1.gz
  share/man/man1/vestora-cli.1.gz
  share/doc/vestora/copyright
  share/doc/vestora/changelog.gz
)
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || { echo "missing from the install tree: $f"; exit 1; }
done

# The switches that only print need no display, and print the project's version.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
[ "$("${nodisplay[@]}" "$prefix/bin/vestora" --version)" = "vestora $version" ] || fail "vestora --version"
[ "$("${nodisplay[@]}" "$prefix/bin/vestora-cli" --version)" = "vestora-cli $version" ] || fail "vestora-cli --version"
usage=$("${nodisplay[@]}" "$prefix/bin/vestora" --help) || fail "vestora --help failed"
for switch in -m -s --help --version FILE; do
  grep -q -- "$switch" <<<"$usage" || fail "vestora --help does not list $switch: $usage"
done
"$prefix/bin/vestora-cli" --help | grep -q -- '--version' || fail "vestora-cli --help does not list --version"

# The desktop entry: its name is the desktop file name the program sets, its
# StartupWMClass the program's application name (the X11 class of its windows).
desktop=$prefix/share/applications/org.vestora.Vestora.desktop
desktop-file-validate "$desktop"
grep -qx 'StartupWMClass=Vestora' "$desktop" || fail "the desktop entry has no StartupWMClass=Vestora"
grep -qx 'Icon=vestora' "$desktop" || fail "the desktop entry names another icon"

# The metadata passes the pedantic check but for the note on the capitals of
# its id, and names no address that does not exist (no screenshot address
# until the project publishes one).
metainfo=$prefix/share/metainfo/org.vestora.Vestora.metainfo.xml
report=$(appstreamcli validate --no-net --pedantic --no-color "$metainfo" 2>&1) || fail "$report"
others=$(grep -E '^[EWIP]: ' <<<"$report" | grep -v 'cid-contains-uppercase-letter' || true)
[ -z "$others" ] || fail "appstreamcli: $others"
! grep -qiE 'https?://|@|screenshot' "$metainfo" || fail "the metadata names an address: $(grep -iE 'https?://|@|screenshot' "$metainfo")"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata's release is not $version"
changelog=$(zcat "$prefix/share/doc/vestora/changelog.gz")
[[ "$(head -n 1 <<<"$changelog")" == "vestora ($version) "* ]] || fail "the change log's entry is not $version"
addresses=$(cat "$desktop" "$metainfo" "$prefix/share/doc/vestora/copyright" <(echo "$changelog") |
            grep -oE 'https?://[^ ]*|[A-Za-z0-9._-]+@[A-Za-z0-9.-]+' |
            grep -v '^https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' || true)
[ -z "$addresses" ] || fail "made-up addresses: $addresses"
xmllint --noout "$prefix/share/mime/packages/vestora.xml"

# The manual pages: no warning, the switches listed, and vestora-cli's
# synopses without a stray quote and without the gaps of justified lines.
for page in vestora vestora-cli; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1.gz" 2>/dev/null)
  for switch in --help --version; do
    grep -q -- "$switch" <<<"$text" || fail "$page.1 does not list $switch"
  done
  grep -q "Vestora $version" <<<"$text" || fail "$page.1 is not of version $version"
done
synopses=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/vestora-cli.1.gz" 2>/dev/null |
           sed -n '/^COMMANDS/,/^OPTIONS/p' | grep -E '^ {7}[^ ]')
! grep -q '"' <<<"$synopses" || fail "a quote in vestora-cli's synopses: $(grep '"' <<<"$synopses")"
! grep -qE '[^ ]  +[^ ]' <<<"$synopses" || fail "gaps in vestora-cli's synopses: $(grep -E '[^ ]  +[^ ]' <<<"$synopses")"

# The MIME database built from our type knows the account files by name and
# by their first bytes.
update-mime-database "$prefix/share/mime"
[ -f "$prefix/share/mime/application/x-vestora-account.xml" ] || { echo "the MIME type was not registered"; exit 1; }
grep -q 'KVTRA' "$prefix/share/mime/magic" || { echo "the MIME magic was not registered"; exit 1; }
# The type's own icon, installed where the icon theme looks for it.
grep -q 'application/x-vestora-account:application-x-vestora-account' "$prefix/share/mime/icons" ||
  fail "the MIME type does not name its icon"
for size in 16x16 32x32 48x48 64x64 128x128 256x256; do
  [ -f "$prefix/share/icons/hicolor/$size/mimetypes/application-x-vestora-account.png" ] ||
    fail "no $size icon for the account file type"
done

# The installed sample, in a folder its user cannot write, opens.
chmod a-w "$prefix/share/vestora"
out=$("$prefix/bin/vestora-cli" status "$prefix/share/vestora/SAMPLDAT.KVT")
grep -q '^exercisable: ' <<<"$out" || { echo "unexpected output: $out"; exit 1; }
[ ! -e "$prefix/share/vestora/SAMPLDAT.BAK" ] || { echo "the tool wrote a backup"; exit 1; }
echo "install tree ok"
