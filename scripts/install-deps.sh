#!/usr/bin/env bash
# Installs every Debian package Zorvik needs to build, test and run, and the packages named as
# arguments (for example clang for `make fuzz`).
# Idempotent: when all packages are present it does nothing and asks no network.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-charts-dev libqt6opengl6-dev
    qt6-translations-l10n
    libfftw3-dev libtiff-dev libhdf5-dev
    libopenmpi-dev openmpi-bin
    pybind11-dev python3-dev python3-numpy python3-pytest python3-skimage
    libgl-dev
    xvfb xauth x11-utils imagemagick fonts-noto-cjk
    dpkg-dev file appstream desktop-file-utils
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
