#!/usr/bin/env bash
# Builds IXO if needed and starts it at its console, in this folder (where
# default.ini lives). Arguments go to the engine: ./run.sh xboard
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh >&2
if [ ! -x build/ixo ] || [ -n "$(find src CMakeLists.txt -newer build/ixo -print -quit)" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DIXO_TESTS=OFF >&2
  cmake --build build -j"$(nproc)" --target ixo >&2
fi
exec build/ixo "$@"
