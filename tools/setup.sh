#!/usr/bin/env bash
# Installs what building, running and testing Quillmarsh need on Debian 12, when missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libcurl4-openssl-dev libpcre2-dev libre2-dev
  libgtest-dev libcpp-httplib-dev libssl-dev openssl
  zlib1g-dev libbrotli-dev libzstd-dev
  fonts-wqy-microhei
  xvfb xauth xdotool imagemagick ripgrep mawk python3 curl
  nodejs
  librsvg2-bin desktop-file-utils appstream dpkg-dev rofi
  dbus-daemon plank dunst
  clang libclang-rt-14-dev
  clang-format clang-tidy shellcheck
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
