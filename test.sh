#!/usr/bin/env bash
# Builds IXO and runs every test: first a Release build, then the same tests
# built with AddressSanitizer and UndefinedBehaviorSanitizer, the tests of
# the helper searchers, the shared table and the input side under
# ThreadSanitizer, and every fuzz target for 30 seconds.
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
./scripts/fuzz.sh 30
