#!/usr/bin/env bash
# Static checks and formatting, as CI runs them: every NOLINT names its check and gives a reason,
# clang-format over every C++ file in git, and clang-tidy (rules in .clang-tidy) over every
# translation unit of ours in each build's compile_commands.json. Exits non-zero on any finding.
#
#   tools/lint.sh [BUILD_DIR...]   default build/linux; configure (and build) each first.
#                                  The Windows cross-build (build/windows) is read for its target.
#   tools/lint.sh --quick          only the NOLINT and formatting checks: seconds, no build needed
#
# JOBS (default: the number of cores) sets how many clang-tidy processes run at once.
# A unit that passed is not checked again until something it includes, its compile command, the
# rules or clang-tidy change (tools/tidy_units.py); LINT_CACHE names that record's folder
# (default ~/.cache/veskaro-lint), LINT_CACHE=none checks every unit.
set -euo pipefail
cd "$(dirname "$0")/.."
tidy=${CLANG_TIDY:-clang-tidy-14}
format=${CLANG_FORMAT:-clang-format}
jobs=${JOBS:-$(nproc)}
cache=${LINT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/veskaro-lint}

quick=false
if [[ ${1:-} == --quick ]]; then
  quick=true
  shift
fi
build_dirs=("$@")
((${#build_dirs[@]})) || build_dirs=(build/linux)

tools=("$format")
$quick || tools+=("$tidy" /usr/bin/python3 ninja)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "lint: $tool is not installed (tools/install-deps.sh)" >&2; exit 2; }
done

status=0

# A silenced check names itself and says why: NOLINT(check-name): reason.
echo "NOLINT: each names its check and gives a reason"
if git grep -n 'NOLINT' -- '*.cpp' '*.hpp' | grep -vE 'NOLINT(NEXTLINE)?\([^)]+\): [^ ]'; then
  echo "lint: the NOLINT above lacks a check name or a reason (write NOLINT(check): why)" >&2
  status=1
fi

echo "clang-format: checking every *.cpp and *.hpp in git"
git ls-files -z '*.cpp' '*.hpp' | xargs -0 "$format" --dry-run --Werror || status=1

if ! $quick; then
  cache_args=()
  [[ $cache == none ]] || cache_args=(--cache "$cache")
  /usr/bin/python3 tools/tidy_units.py --tidy "$tidy" --jobs "$jobs" "${cache_args[@]}" \
    "${build_dirs[@]}" || status=$?
fi

if ((status != 0)); then
  echo "lint: findings above" >&2
fi
exit "$status"
