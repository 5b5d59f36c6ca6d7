#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 30) from its
# seed corpus in fuzz/corpus. New inputs go to a scratch folder, crashes to
# build-fuzz/artifacts. A longer run: scripts/fuzz.sh 600
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
./scripts/setup.sh --tests
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIXO_FUZZ=ON -DIXO_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)"
mkdir -p build-fuzz/artifacts
status=0
passed=0
failed=0
for corpus in fuzz/corpus/*/; do
  target=$(basename "$corpus")
  work=$(mktemp -d)
  log=build-fuzz/$target.log
  # The engine's own output goes nowhere; libFuzzer reports on stderr.
  if ! (cd build-fuzz && ./"${target}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -max_len=4096 -print_final_stats=1 -artifact_prefix=artifacts/ "$work" "../$corpus" \
        > /dev/null 2> "$target.log"); then
    echo "$target: FAILED, see $log"
    tail -n 40 "$log"
    status=1
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  echo "$target: $runs inputs in ${seconds}s, corpus $(ls "$work" | wc -l) new + $(ls "$corpus" | wc -l) seeds"
  rm -rf "$work"
done
echo "fuzz: $passed passed, $failed failed"
exit $status
