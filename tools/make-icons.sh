#!/usr/bin/env bash
# Fetches the interface's line icons from the MIT-licensed SVG set on npm and
# copies the ones the client uses, with the set's LICENSE, into
# assets/icons/element-plus/, then writes assets/icons.qrc listing them.
# Run once from the repository root after changing the list below, and commit
# what it writes: the build itself never needs the network.
set -euo pipefail

package=@element-plus/icons-svg
version=2.3.2
out=assets/icons/element-plus

# The icons the client draws (file names without .svg), in alphabetical order.
icons=(
  arrow-down arrow-right circle-check-filled circle-close-filled close coin compass
  data-analysis document expand fold full-screen goods hide home-filled info-filled lock money odometer
  office-building operation plus refresh scale-to-original search setting
  shopping-cart switch-button user view warning warning-filled
)

[[ -f tools/make-icons.sh ]] || { echo "run from the repository root" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
npm install --prefix "$tmp" --no-save --no-audit --no-fund --ignore-scripts "$package@$version" >/dev/null
src="$tmp/node_modules/$package"

rm -rf "$out"
mkdir -p "$out"
cp "$src/LICENSE" "$out/LICENSE"
for name in "${icons[@]}"; do
  cp "$src/$name.svg" "$out/$name.svg"
done

{
  echo '<!DOCTYPE RCC>'
  echo '<RCC version="1.0">'
  echo '  <qresource prefix="/mercavo/icons">'
  for name in "${icons[@]}"; do
    echo "    <file alias=\"$name.svg\">icons/element-plus/$name.svg</file>"
  done
  echo '  </qresource>'
  echo '</RCC>'
} > assets/icons.qrc
echo "$package $version: ${#icons[@]} icons in $out"
