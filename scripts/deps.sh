#!/usr/bin/env bash
# Installs the Debian packages that are missing; does nothing when all are there.
# Usage: scripts/deps.sh run|test
set -euo pipefail
run_pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libxcb1-dev libfontconfig-dev libsndfile1-dev libpulse-dev
          fonts-wine fonts-comic-neue fonts-gfs-didot fonts-urw-base35
          fontconfig xdg-utils qt6-wayland pulseaudio-utils)
test_pkgs=(libgtest-dev xvfb x11-utils xdotool openbox pulseaudio pulseaudio-utils sox
           libsox-fmt-all imagemagick clang libclang-rt-dev valgrind
           dpkg-dev fakeroot lintian file desktop-file-utils libx11-dev weston xwayland
           pipewire pipewire-bin pipewire-pulse wireplumber dbus-daemon appstream)
pkgs=("${run_pkgs[@]}")
[ "${1:-run}" = test ] && pkgs+=("${test_pkgs[@]}")
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
