# Shared by the bench/ scripts: sourced, not run.

# The engine to time: FILE, or build/ixo under ROOT (built when missing).
engine_file() {
  local root=$1 file=$2
  if [ -z "$file" ]; then
    file=$root/build/ixo
    if [ ! -x "$file" ]; then
      cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DIXO_TESTS=OFF >/dev/null
      cmake --build "$root/build" -j2 --target ixo >/dev/null
    fi
  fi
  realpath "$file"
}

# The engine writes log.txt where it runs: a scratch folder, removed at exit.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
