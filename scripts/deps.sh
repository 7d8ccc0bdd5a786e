#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, when any is missing.
# As root it installs them; otherwise it prints the one command to run and fails.
set -euo pipefail
PACKAGES=(cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libsdl2-dev libimgui-dev libstb-dev libgl-dev libgl1-mesa-dri cc65
          libtomlplusplus-dev nlohmann-json3-dev fonts-lato fonts-noto-core fonts-noto-cjk
          python3 zip
          xvfb xauth xdotool x11-utils x11-apps xfonts-base)
# One question to dpkg for all of them (one each took seconds at every start).
declare -A installed=()
while read -r name status; do
  if [ "$status" = "ii" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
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
