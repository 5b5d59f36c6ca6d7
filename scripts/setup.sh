#!/usr/bin/env bash
# Installs what building IXO needs on a fresh Debian machine, and with
# --tests what testing it needs too; nothing when it is already there.
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v make >/dev/null 2>&1 || need+=(make)
if [ "${1:-}" = "--tests" ]; then
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  # clang and its runtime for the fuzz targets.
  command -v clang++ >/dev/null 2>&1 || need+=(clang)
  # The blank network of test.sh's build for another network shape.
  command -v python3 >/dev/null 2>&1 || need+=(python3)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-dev)
fi
# Syzygy tablebases: wanted, not needed; the engine builds without them
# where the system has no such package. A failed try is remembered (in the
# ignored build folder), so that each start does not ask apt again.
optional=()
tried=build/.libfathom-dev-unavailable
[ -f /usr/include/tbprobe.h ] || [ -e "$tried" ] || optional+=(libfathom-dev)
if [ ${#need[@]} -gt 0 ] || [ ${#optional[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  [ ${#need[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${need[@]}"
  if [ ${#optional[@]} -gt 0 ]; then
    if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${optional[@]}"; then
      echo "setup: ${optional[*]} could not be installed; building without Syzygy tablebases" >&2
      mkdir -p build && touch "$tried"
    fi
  fi
fi
