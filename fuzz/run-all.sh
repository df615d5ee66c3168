#!/usr/bin/env bash
# Runs every fuzz target of a build folder at the same time, each for the
# given number of seconds, after replaying its saved regressions.
#   fuzz/run-all.sh BUILD SECONDS
# Fails when any target finds a crash, a hang or a broken property; the
# input that did it is left in BUILD/fuzz-artifacts/<target>/.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD SECONDS" >&2
  exit 2
fi
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
work="$build/fuzz-work"
artifacts="$build/fuzz-artifacts"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

shopt -s nullglob
names=()
for dir in "$here"/corpus/*/; do
  names+=("$(basename "$dir")")
done
if [ ${#names[@]} -eq 0 ]; then
  echo "run-all: no corpus folders in $here/corpus" >&2
  exit 2
fi

# The tokens each target's input is cut at.
declare -A dictionaries=(
  [navigator]=html.dict [harvester]=html.dict [comments]=html.dict [link_area]=html.dict
  [expand]=expand.dict [shortcut]=shortcut.dict [settings]=settings.dict
  [registry]=registry.dict [chromium]=json.dict
)

failed=0
pids=()
for name in "${names[@]}"; do
  bin="$build/fuzz/fuzz_$name"
  if [ ! -x "$bin" ]; then
    echo "run-all: $bin is missing" >&2
    failed=1
    continue
  fi
  mkdir -p "$work/$name" "$artifacts/$name"
  regressions=("$here/regressions/$name"/*)
  if [ ${#regressions[@]} -gt 0 ]; then
    if ! "$bin" -timeout=60 "${regressions[@]}" >"$work/$name.regressions.log" 2>&1; then
      echo "run-all: $name fails on a saved regression, see $work/$name.regressions.log" >&2
      failed=1
    fi
  fi
  dict=()
  dictionary=${dictionaries[$name]:-}
  [ -n "$dictionary" ] && [ -f "$here/dict/$dictionary" ] && dict=(-dict="$here/dict/$dictionary")
  # The Firefox seeds are real databases of some 230 KB.
  max_len=8192
  [ "$name" = firefox ] && max_len=262144
  "$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$artifacts/$name/" "${dict[@]}" \
    "$work/$name" "$here/corpus/$name" >"$work/$name.log" 2>&1 &
  pids+=("$!:$name")
done

for entry in "${pids[@]}"; do
  pid=${entry%%:*}
  name=${entry#*:}
  if wait "$pid"; then
    runs=$(grep -ao 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$')
    echo "run-all: $name clean (${runs:-?} inputs)"
  else
    failed=1
    echo "run-all: $name FAILED; input kept in $artifacts/$name/" >&2
    grep -aE 'property broken|ERROR: |SUMMARY: |Test unit written' "$work/$name.log" | head -n 8 >&2
  fi
done
exit $failed
