#!/usr/bin/env bash
# Makes the RTF fixtures that LibreOffice writes (tests/fixtures/richedit/lo_*.rtf), once, from the HTML sources
# beside them; the rich-edit tests read them into the documents they expect. Needs soffice
# (scripts/install-deps --oracles). Run again only when a source changes, and commit the output.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fixtures="$here/../fixtures/richedit"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
soffice -env:UserInstallation="file://$work/profile" --headless --infilter="HTML (StarWriter)" \
  --convert-to rtf --outdir "$work" "$fixtures"/lo_*.html >/dev/null 2>&1
for f in "$fixtures"/lo_*.html; do
  name=$(basename "$f" .html)
  cp "$work/$name.rtf" "$fixtures/$name.rtf"
done
