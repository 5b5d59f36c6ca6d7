#!/usr/bin/env bash
# Builds IXO if needed and starts it at its console, in this folder (where
# default.ini lives). Arguments go to the engine: ./run.sh xboard
#
# The engine is the profile-guided build in build-pgo/; where that cannot
# be built, the plain Release build in build/.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh >&2
# True when FILE is missing or older than a source or the build set-up.
stale() { [ ! -e "$1" ] || [ -n "$(find src CMakeLists.txt scripts/pgo-train.cmake -newer "$1" -print -quit)" ]; }
build_pgo() {
  cmake -S . -B build-pgo -DCMAKE_BUILD_TYPE=Release -DIXO_TESTS=OFF -DIXO_PGO=ON &&
    cmake --build build-pgo -j"$(nproc)" --target ixo
}
engine=build-pgo/ixo
if stale build-pgo/ixo; then
  # After a failure it is tried again only once something has changed.
  if ! stale build-pgo/failed || ! build_pgo >&2; then
    if stale build-pgo/failed; then
      echo "run.sh: the profile-guided build failed; using the plain Release build" >&2
      mkdir -p build-pgo && touch build-pgo/failed
    fi
    engine=build/ixo
    if stale build/ixo; then
      cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DIXO_TESTS=OFF -DIXO_PGO=OFF >&2
      cmake --build build -j"$(nproc)" --target ixo >&2
    fi
  fi
fi
exec "$engine" "$@"
