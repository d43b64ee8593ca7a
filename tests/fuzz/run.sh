#!/usr/bin/env bash
# Builds every fuzz target with the "fuzz" preset and runs each for a bounded time against its
# seeds in tests/fuzz/corpus/<name>/ (and, for some, a read-only folder of conformance data).
# Fails when any target finds a crash, a leak or undefined behaviour; the input that did it is
# kept in build/fuzz/crashes/<name>/ and belongs in corpus/<name>/ once the fault is fixed.
#
#   FUZZ_SECONDS   time per target (default 60)
#   FUZZ_TARGETS   names to run, separated by spaces (default: every target)
#   FUZZ_JOBS      targets run at once (default 2)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-60}
build=build/fuzz

# clang and its sanitizer and libFuzzer runtimes come with the project's dependencies.
tools/install-deps.sh

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# One line a target: name|max_len|extra corpus folder.
declare -A max_len extra
all=()
while IFS='|' read -r name length folder; do
  [[ -n "$name" ]] || continue
  all+=("$name")
  max_len[$name]=$length
  extra[$name]=$folder
done <"$build/fuzzers.txt"
read -r -a targets <<<"${FUZZ_TARGETS:-${all[*]}}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# One target, its output in build/fuzz/logs/<name>.log; the exit status says whether it failed.
fuzz_one() {
  local name=$1
  local seeds=("tests/fuzz/corpus/$name")
  if [[ -n "${extra[$name]}" ]]; then
    if [[ -d "${extra[$name]}" ]]; then
      seeds+=("${extra[$name]}")
    else
      echo "== $name: ${extra[$name]} is missing; running on the committed seeds alone"
    fi
  fi
  # New inputs the fuzzer finds go to the build folder; the committed seeds stay as they are.
  local work="$build/corpus/$name" crashes="$build/crashes/$name"
  mkdir -p "$work" "$crashes"
  "$build/tests/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="${max_len[$name]}" -print_final_stats=1 -artifact_prefix="$crashes/" \
    "$work" "${seeds[@]}"
}

# FUZZ_JOBS targets at a time (default 2, one a core), each for the full time; a target's log is
# printed when it ends, so outputs never interleave.
jobs=${FUZZ_JOBS:-2}
logs="$build/logs"
mkdir -p "$logs"
passed=0
failed=0
declare -A running=()  # pid -> name
finish_one() {
  local name=${running[$1]} status=$2
  unset "running[$1]"
  cat "$logs/$name.log"
  if ((status == 0)); then
    passed=$((passed + 1))
  else
    echo "== $name FAILED; the input is in $build/crashes/$name/"
    ls -l "$build/crashes/$name"
    failed=$((failed + 1))
  fi
}
for name in "${targets[@]}"; do
  if [[ -z "${max_len[$name]+known}" ]]; then
    echo "== $name: no such fuzz target"
    failed=$((failed + 1))
    continue
  fi
  while ((${#running[@]} >= jobs)); do
    status=0
    wait -n -p done_pid "${!running[@]}" || status=$?
    finish_one "$done_pid" "$status"
  done
  echo "== $name: ${seconds}s"
  fuzz_one "$name" >"$logs/$name.log" 2>&1 &
  running[$!]=$name
done
while ((${#running[@]})); do
  status=0
  wait -n -p done_pid "${!running[@]}" || status=$?
  finish_one "$done_pid" "$status"
done

echo "fuzz: $passed passed, $failed failed"
((failed == 0))
