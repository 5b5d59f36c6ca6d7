#!/usr/bin/env bash
# Builds IXO and runs every test: first a Release build, then the same tests
# built with AddressSanitizer and UndefinedBehaviorSanitizer, and every fuzz
# target for 30 seconds.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh --tests
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DIXO_TESTS=ON -DIXO_PGO=OFF -DIXO_NATIVE=OFF
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DIXO_SANITIZE=ON -DIXO_TESTS=ON
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
./scripts/fuzz.sh 30
