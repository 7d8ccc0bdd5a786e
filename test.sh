#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
# CYC_REQUIRE_TESTROMS=1 (set by .ci/run) turns a missing public test ROM into a failure.
jobs=$(nproc 2>/dev/null || echo 2)
# No display or sound device is needed: windows use SDL's dummy drivers.
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
cd build && ctest --output-on-failure -j "$jobs"
