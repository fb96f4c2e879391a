#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the reader need, when any is missing.
set -euo pipefail
packages=(build-essential cmake pkg-config libsqlite3-dev libcurl4-openssl-dev qt6-base-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev fonts-wine fonts-wqy-microhei xdg-utils
  xvfb xauth openbox libxcb1-dev libxcb-xtest0-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
