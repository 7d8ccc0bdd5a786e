#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, when any is missing.
# As root it installs them; otherwise it prints the one command to run and fails.
set -euo pipefail
PACKAGES=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libsdl2-dev libimgui-dev libstb-dev libgl-dev libgl1-mesa-dri cc65
          libtomlplusplus-dev nlohmann-json3-dev fonts-lato fonts-noto-core fonts-noto-cjk
          python3 zip
          xvfb xauth xdotool x11-utils)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages; run as root:" >&2
  echo "apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
