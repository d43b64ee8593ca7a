#!/usr/bin/env bash
# Static checks and formatting, as CI runs them: clang-tidy (rules in .clang-tidy) over every
# translation unit of ours in the build's compile_commands.json, and clang-format over every C++
# file in git; every NOLINT must name its check and give a reason. Exits non-zero on any finding.
#
#   tools/lint.sh [BUILD_DIR]    (default build/linux; configure it first: cmake --preset linux)
#
# JOBS (default: the number of cores) sets how many clang-tidy processes run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/linux}
tidy=${CLANG_TIDY:-clang-tidy-14}
format=${CLANG_FORMAT:-clang-format}
jobs=${JOBS:-$(nproc)}

for tool in "$tidy" "$format" /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "lint: $tool is not installed (tools/install-deps.sh)" >&2; exit 2; }
done
if [[ ! -f $build_dir/compile_commands.json ]]; then
  echo "lint: $build_dir/compile_commands.json is missing; configure first (cmake --preset linux)" >&2
  exit 2
fi

# Generated sources (under the build folder) are not in git; third-party code is not in the tree.
# Each file once, though some are compiled for two libraries.
mapfile -t units < <(/usr/bin/python3 - "$build_dir/compile_commands.json" <<'PY'
import json, os, subprocess, sys
tracked = set(subprocess.run(["git", "ls-files", "*.cpp"], capture_output=True, text=True,
                             check=True).stdout.split())
root = os.getcwd()
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
    if path in tracked and path not in seen:
        seen.add(path)
        print(path)
PY
)
if ((${#units[@]} == 0)); then
  echo "lint: no translation units of ours in $build_dir/compile_commands.json" >&2
  exit 2
fi

status=0
echo "clang-tidy: ${#units[@]} files, $jobs at a time"
printf '%s\0' "${units[@]}" |
  xargs -0 -n 1 -P "$jobs" "$tidy" -p "$build_dir" --quiet 2>/dev/null || status=1

# A silenced check names itself and says why: NOLINT(check-name): reason.
echo "NOLINT: each names its check and gives a reason"
if git grep -n 'NOLINT' -- '*.cpp' '*.hpp' | grep -vE 'NOLINT(NEXTLINE)?\([^)]+\): [^ ]'; then
  echo "lint: the NOLINT above lacks a check name or a reason (write NOLINT(check): why)" >&2
  status=1
fi

echo "clang-format: checking every *.cpp and *.hpp in git"
git ls-files -z '*.cpp' '*.hpp' | xargs -0 "$format" --dry-run --Werror || status=1

if ((status != 0)); then
  echo "lint: findings above" >&2
fi
exit "$status"
