#!/usr/bin/env bash
# The soak run, outside CI: self-play over the xboard protocol and a long
# session of mixed commands, against a build with AddressSanitizer and
# UndefinedBehaviorSanitizer. Usage: scripts/soak.sh [games] [commands]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --tests
command -v python3 >/dev/null 2>&1 || { [ "$(id -u)" -eq 0 ] && apt-get install -y python3 || sudo apt-get install -y python3; }
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DIXO_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$(nproc)" --target ixo
# AddressSanitizer holds freed blocks back (256 MB by default) to catch late
# uses; a smaller hold lets the resident memory show what the engine keeps.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}
work=$(mktemp -d)
cp default.ini "$work/"
python3 scripts/soak.py "$PWD/build-sanitize/ixo" "${1:-200}" "${2:-5000}" "$work"
rm -rf "$work"
