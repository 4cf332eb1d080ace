#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the programs need,
# and only those that are missing, so a second run costs nothing.
set -euo pipefail
pkgs=(g++ cmake ninja-build ccache pkg-config
      qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
      libqt6sql6-sqlite libqt6sql6-psql
      libcpp-httplib-dev libsodium-dev libqrencode-dev libsqlite3-dev libpq-dev libmicrohttpd-dev zlib1g-dev wrk
      postgresql fonts-noto-cjk curl python3
      valgrind)  # the benches count instructions through its callgrind.h
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
