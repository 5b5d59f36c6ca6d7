#!/usr/bin/env bash
# Builds IXO and runs every test: first a Release build, then the same tests
# built with AddressSanitizer and UndefinedBehaviorSanitizer, the tests of
# the helper searchers, the shared table and the input side under
# ThreadSanitizer, the network's tests in a build for its other input
# shape, and every fuzz target for 30 seconds.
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
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIXO_TSAN=ON -DIXO_TESTS=ON
cmake --build build-tsan -j"$jobs" --target ixo ixo_tests
# A race makes the sanitizer fail the test, not only report it. Beside the
# helpers and the table: the engine's input side reading beside a search
# (stop, isready, ponder hits, analysis, settings that wait).
tsanProtocol="InfiniteWaitsForStopAndAnswersReady|InfiniteAndPonderSearchesWaitForTheirCommand|PonderHitAndMiss"
tsanProtocol+="|PonderSearchThatEndedAnswersTheHit|MoveNowHousekeepingAndTimeControls|AnalyzeFollowsThePositionUntilExit"
tsanProtocol+="|ThreadAndTableSettingsWaitForTheSearch"
TSAN_OPTIONS="halt_on_error=1 history_size=7" ctest --test-dir build-tsan --output-on-failure -j"$jobs" \
  -R "ThreadsTest|TransTable|$tsanProtocol"
# The network code of the other input shape (inputs by the king's place)
# than the built-in network's: its tests against random networks of it.
mkdir -p build-shape
python3 scripts/blank-network.py 3072 512 build-shape/blank.nnue
cmake -S . -B build-shape -DCMAKE_BUILD_TYPE=Release -DIXO_TESTS=ON -DIXO_PGO=OFF -DIXO_NATIVE=OFF \
  -DIXO_NET="$PWD/build-shape/blank.nnue"
cmake --build build-shape -j"$jobs" --target ixo_tests
./build-shape/ixo_tests --gtest_filter='NetworkTest.*'
./scripts/fuzz.sh 30
