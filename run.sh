#!/usr/bin/env bash
# Builds IXO if needed and starts it at its console, in this folder (where
# default.ini lives). Arguments go to the engine: ./run.sh --style modern
#
# The engine is the Release build in build/, linked as ./ixo for GUIs.
# (A profile-guided build, -DIXO_PGO=ON, measured no faster: see
# docs/development.md.)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh >&2
# True when FILE is missing or older than a source or the build set-up.
stale() { [ ! -e "$1" ] || [ -n "$(find src CMakeLists.txt -newer "$1" -print -quit)" ]; }
if stale build/ixo; then
  # The tests' build shares the folder; a first build needs no GoogleTest.
  tests=()
  [ -f build/CMakeCache.txt ] || tests=(-DIXO_TESTS=OFF)
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DIXO_PGO=OFF "${tests[@]}" >&2
  cmake --build build -j"$(nproc)" --target ixo >&2
fi
ln -sfn build/ixo ixo
exec build/ixo "$@"
