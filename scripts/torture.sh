#!/usr/bin/env bash
# The protocol torture run for longer: random UCI and xboard sessions
# against an oracle (test/protocol_torture_test.cpp), in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (or the Release build
# with --release). Each run plays both protocols for SECONDS apiece; RUNS
# runs go side by side with their own seeds (two processes each: the test
# and the engine it drives, mostly one busy at a time).
# Usage: scripts/torture.sh [SECONDS] [RUNS] [--release]; default 300 2.
# A failure names its seed: IXO_TORTURE_SEED=N replays the same session.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
runs=${2:-2}
build=build-sanitize
if [ "${3:-}" = "--release" ]; then
  build=build
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DIXO_TESTS=ON >/dev/null
else
  ./scripts/setup.sh --tests
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DIXO_SANITIZE=ON -DIXO_TESTS=ON >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target ixo ixo_tests
logs=$build/torture
mkdir -p "$logs"
pids=()
for run in $(seq 1 "$runs"); do
  seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
  IXO_TORTURE_SECONDS=$seconds IXO_TORTURE_SEED=$seed \
    "$build/ixo_tests" --gtest_filter='ProtocolTorture.*' > "$logs/run$run.log" 2>&1 &
  pids+=($!)
  echo "run $run: seed $seed, log $logs/run$run.log"
done
status=0
for run in $(seq 1 "$runs"); do
  if wait "${pids[$((run - 1))]}"; then
    grep -h "torture:" "$logs/run$run.log" | sed "s/^/run $run: /"
  else
    echo "run $run: FAILED"
    grep -v '^\[ *\(RUN\|OK\) ' "$logs/run$run.log" | tail -n 40
    status=1
  fi
done
exit $status
