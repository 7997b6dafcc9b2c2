#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks the tree with the tools a
# desktop uses, and runs the installed vestora-cli on the installed sample.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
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
  share/man/man1/vestora.1.gz
  share/man/man1/vestora-cli.1.gz
  share/doc/vestora/copyright
  share/doc/vestora/changelog.gz
)
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || { echo "missing from the install tree: $f"; exit 1; }
done

desktop-file-validate "$prefix/share/applications/org.vestora.Vestora.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.vestora.Vestora.metainfo.xml"
xmllint --noout "$prefix/share/mime/packages/vestora.xml"
for page in vestora vestora-cli; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page.1: $warnings"; exit 1; }
done

# The MIME database built from our type knows the account files by name and
# by their first bytes.
update-mime-database "$prefix/share/mime"
[ -f "$prefix/share/mime/application/x-vestora-account.xml" ] || { echo "the MIME type was not registered"; exit 1; }
grep -q 'KVTRA' "$prefix/share/mime/magic" || { echo "the MIME magic was not registered"; exit 1; }

# The installed sample, in a folder its user cannot write, opens.
chmod a-w "$prefix/share/vestora"
out=$("$prefix/bin/vestora-cli" status "$prefix/share/vestora/SAMPLDAT.KVT")
grep -q '^exercisable: ' <<<"$out" || { echo "unexpected output: $out"; exit 1; }
[ ! -e "$prefix/share/vestora/SAMPLDAT.BAK" ] || { echo "the tool wrote a backup"; exit 1; }
echo "install tree ok"
