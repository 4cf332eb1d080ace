#!/bin/sh
# Makes server/storage/areas/areas.tsv, the national province / city /
# district list every company shares, from the public division data package
# on npm (MIT licence, kept beside the output). Run once when the list should
# follow a newer release of the package; the output is committed.
#   tools/make-areas.sh
# Columns: code (the national division code, used as the area's id), name,
# parent code ("" for a province). Siblings keep the package's order.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/server/storage/areas"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
package=@vant/area-data
version=2.1.0
(cd "$work" && npm install --silent --no-audit --no-fund "$package@$version" >/dev/null)
pkg="$work/node_modules/$package"
# The package keys provinces, cities and districts by six-digit code: a
# province ends in 0000, a city in 00; a district whose city the package
# leaves out hangs under its province.
NODE_PATH="$work/node_modules" node - "$out/areas.tsv" <<'JS'
const fs = require('fs');
const { areaList } = require('@vant/area-data');
const rows = [];
const known = new Set();
const add = (code, name, parent) => {
  if (!/^\d{6}$/.test(code) || /[\t\n]/.test(name)) throw new Error('bad row ' + code);
  known.add(code);
  rows.push([code, name, parent].join('\t'));
};
const levels = [areaList.province_list, areaList.city_list, areaList.county_list];
for (const [code, name] of Object.entries(levels[0])) add(code, name, '');
for (const [code, name] of Object.entries(levels[1])) add(code, name, code.slice(0, 2) + '0000');
for (const [code, name] of Object.entries(levels[2])) {
  const city = code.slice(0, 4) + '00';
  add(code, name, known.has(city) ? city : code.slice(0, 2) + '0000');
}
fs.writeFileSync(process.argv[2], rows.join('\n') + '\n');
console.log(rows.length + ' areas');
JS
cp "$pkg/LICENSE" "$out/LICENSE"
printf '%s %s (npm), areaList\n' "$package" "$version" > "$out/SOURCE"
