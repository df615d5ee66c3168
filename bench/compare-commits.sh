#!/usr/bin/env bash
# The whole job of two builds side by side, in the same alternated rounds:
# times, instructions, peak memory, and whether their pages are the same
# bytes.
#
#   bench/compare-commits.sh BEFORE AFTER [DATA-FOLDER]
#
# BEFORE and AFTER are build folders (with bench/pipeline and
# gui/marlgate-cli) or flat folders holding pipeline, getline_scan,
# marlgate-cli and marlgate_bench_generate (and, for the in-process linear
# checks, marlgate_bench_sources and marlgate_bench_convert), such as a copy
# of the older build's programs. The inputs
# are generated into DATA-FOLDER (default: a temporary folder) with the
# AFTER build's generator, or reused when they are there already.
# BENCH_ROUNDS (default 9), BENCH_SKIP_CALLGRIND=1. A markdown table goes
# to DATA-FOLDER/results/before-after.md.
set -euo pipefail

[ $# -ge 2 ] || { sed -n '2,15p' "$0" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=rounds.sh
. "$here/rounds.sh"
round_count=${BENCH_ROUNDS:-9}

# found FOLDER NAME: the path of a program in a build or a flat folder;
# nothing (and status 1) when it is not there.
found() {
  local folder=$1 name=$2 at
  for at in "$folder/$name" "$folder/bench/$name" "$folder/gui/$name"; do
    [ -x "$at" ] && { echo "$at"; return 0; }
  done
  return 1
}
# program FOLDER NAME: the same for a program the comparison needs.
program() {
  found "$1" "$2" || { echo "compare-commits.sh: no $2 in $1" >&2; exit 1; }
}
before=$1 after=$2
declare -A pipeline cli
pipeline[before]=$(program "$before" pipeline) pipeline[after]=$(program "$after" pipeline)
cli[before]=$(program "$before" marlgate-cli) cli[after]=$(program "$after" marlgate-cli)
getline=$(program "$after" getline_scan)
generate=$(program "$after" marlgate_bench_generate)

if [ $# -ge 3 ]; then
  data=$3
  mkdir -p "$data"
else
  data=$(mktemp -d "${TMPDIR:-/tmp}/marlgate-commits.XXXXXX")
  trap 'rm -rf "$data"' EXIT
fi
export XDG_DATA_HOME=$data/home/data XDG_CONFIG_HOME=$data/home/config \
  XDG_STATE_HOME=$data/home/state XDG_CACHE_HOME=$data/home/cache
results=$data/results work=$data/commits
mkdir -p "$results" "$work"
generator_sum=$(cksum <"$generate")
if [ "$(cat "$data/.generated-by" 2>/dev/null)" != "$generator_sum" ]; then
  "$generate" "$data" >/dev/null
  echo "$generator_sum" >"$data/.generated-by"
fi
echo "== before: ${pipeline[before]}, after: ${pipeline[after]}; load $(cut -d' ' -f1-3 /proc/loadavg)"

rows=$results/before-after.rows
: >"$rows"
# row TEXT BEFORE AFTER [TARGET-NOTE]
row() { printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "${4:-}" >>"$rows"; }
median() { rounds_stat "$results" "$1" "$2" median; }
span() { rounds_show "$results" "$1" "$2"; }

# --- Same bytes ---------------------------------------------------------------
echo "== the pages and directories of the two builds"
same=yes
for size in 100k 1m; do
  for side in before after; do
    cp "$data/page-$size.html" "$work/page-$size-$side.html"
    "${pipeline[$side]}" "$data/navigator-$size.html" "$work/page-$size-$side.html" >/dev/null
    cp "$data/page-$size.html" "$work/cli-$size-$side.html"
    "${cli[$side]}" --quiet --no-notes-store --netscape "$data/navigator-$size.html" \
      --to-page "$work/cli-$size-$side.html"
  done
  for what in page cli; do
    if cmp -s "$work/$what-$size-before.html" "$work/$what-$size-after.html"; then
      echo "$what-$size: the same bytes"
    else
      echo "$what-$size: DIFFERENT ($(cmp "$work/$what-$size-before.html" "$work/$what-$size-after.html" | head -1))"
      same=no
    fi
  done
done
for side in before after; do
  rm -rf "$work/directory-$side"
  mkdir -p "$work/directory-$side"
  "${pipeline[$side]}" --directory "$data/navigator-dir-1000.html" "$work/directory-$side" >/dev/null
done
if diff -r -q "$work/directory-before" "$work/directory-after" >/dev/null; then
  echo "directory of 1000 folders: the same bytes"
else
  echo "directory of 1000 folders: DIFFERENT"
  same=no
fi

# --- Times --------------------------------------------------------------------
# Each job starts from a fresh copy of the page, already on the disk.
prepare() { echo "cp $page $work/$1.html && sync $work/$1.html"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0 && a != "nan") printf "%.2f", a / b; else printf "n/a" }'; }
for size in 100k 1m; do
  nav=$data/navigator-$size.html page=$data/page-$size.html
  page_bytes=$(stat -c %s "$work/page-$size-after.html")
  echo "== $size: $round_count alternated rounds (median ms (min–max))"
  rounds "$results" "commits-read-$size" "$round_count" \
    getline : "$getline $nav" \
    read-before : "${pipeline[before]} --read $nav" \
    read-after : "${pipeline[after]} --read $nav"
  rounds_print "$results" "commits-read-$size" getline read-before read-after
  rounds "$results" "commits-job-$size" "$round_count" \
    baseline : "$getline $nav && dd if=/dev/zero of=$work/baseline.html bs=1M count=$page_bytes \
      iflag=count_bytes conv=fsync status=none" \
    job-before "$(prepare job-before)" "${pipeline[before]} $nav $work/job-before.html" \
    job-after "$(prepare job-after)" "${pipeline[after]} $nav $work/job-after.html" \
    cli-before "$(prepare cli-before)" \
    "${cli[before]} --quiet --no-notes-store --netscape $nav --to-page $work/cli-before.html" \
    cli-after "$(prepare cli-after)" \
    "${cli[after]} --quiet --no-notes-store --netscape $nav --to-page $work/cli-after.html"
  rounds_print "$results" "commits-job-$size" baseline job-before job-after cli-before cli-after
  row "read $size" "$(span "commits-read-$size" read-before)" "$(span "commits-read-$size" read-after)"
  row "read $size / getline scan" "$(ratio "$(median "commits-read-$size" read-before)" "$(median "commits-read-$size" getline)")" \
    "$(ratio "$(median "commits-read-$size" read-after)" "$(median "commits-read-$size" getline)")" "<= 2"
  row "whole job $size" "$(span "commits-job-$size" job-before)" "$(span "commits-job-$size" job-after)"
  target=2.5
  [ "$size" = 1m ] && target=3
  row "whole job $size / baseline" \
    "$(ratio "$(median "commits-job-$size" job-before)" "$(median "commits-job-$size" baseline)")" \
    "$(ratio "$(median "commits-job-$size" job-after)" "$(median "commits-job-$size" baseline)")" "<= $target"
  row "marlgate-cli $size" "$(span "commits-job-$size" cli-before)" "$(span "commits-job-$size" cli-after)"
done
row "read as a process 1m / 100k" \
  "$(ratio "$(median commits-read-1m read-before)" "$(median commits-read-100k read-before)")" \
  "$(ratio "$(median commits-read-1m read-after)" "$(median commits-read-100k read-after)")" "<= 11"

# --- In process: the read and the conversion at 1m over 100k ------------------
# Both builds' Google Benchmark programs, when the folders hold them, run
# in turns (the one going first changing), three repetitions each time;
# the median of all of a build's repetitions counts.
declare -A gbench
for side in before after; do
  for area in sources convert; do
    gbench[$side-$area]=$(found "${!side}" "marlgate_bench_$area" || true)
  done
done
if [ -n "${gbench[before-sources]}" ] && [ -n "${gbench[after-sources]}" ] &&
  [ -n "${gbench[before-convert]}" ] && [ -n "${gbench[after-convert]}" ]; then
  echo "== in process: ReadNavigatorBookmarks and ConvertTree, 100k and 1m"
  : >"$results/commits-gbench.tsv"
  for ((i = 0; i < 3; i++)); do
    order="before after"
    ((i % 2)) && order="after before"
    for side in $order; do
      for area in sources convert; do
        what=ReadNavigatorBookmarks
        [ "$area" = convert ] && what=ConvertTree
        MARLGATE_BENCH_DATA=$data "${gbench[$side-$area]}" --benchmark_repetitions=3 \
          --benchmark_filter="^$what/navigator-(100k|1m)\.html" \
          --benchmark_out="$results/commits-gbench.json" --benchmark_out_format=json >/dev/null 2>&1
        python3 - "$results/commits-gbench.json" "$side" >>"$results/commits-gbench.tsv" <<'PY'
import json, sys
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "aggregate":
        continue
    print(f"{sys.argv[2]}\t{b['run_name'].split('/min_time:')[0]}\t{b['real_time'] * scale[b['time_unit']]}")
PY
      done
    done
  done
  gmedian() {
    awk -F'\t' -v s="$1" -v n="$2" '$1 == s && $2 == n { print $3 }' "$results/commits-gbench.tsv" | sort -g |
      awk '{ v[NR] = $1 } END { print NR == 0 ? "nan" : NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
  }
  for what in ReadNavigatorBookmarks ConvertTree; do
    for side in before after; do
      printf '%s %s: 100k %.1f ms, 1m %.1f ms\n' "$what" "$side" "$(gmedian "$side" "$what/navigator-100k.html")" \
        "$(gmedian "$side" "$what/navigator-1m.html")"
    done
    row "$what 1m / 100k (in process)" \
      "$(ratio "$(gmedian before "$what/navigator-1m.html")" "$(gmedian before "$what/navigator-100k.html")")" \
      "$(ratio "$(gmedian after "$what/navigator-1m.html")" "$(gmedian after "$what/navigator-100k.html")")" "<= 11"
  done
fi

# --- Instructions -------------------------------------------------------------
instructions() {
  local out=$results/commits-callgrind-$1.out
  shift
  valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no --callgrind-out-file="$out" \
    "$@" >/dev/null 2>"$out.log" || { echo "compare-commits.sh: failed under callgrind: $*" >&2; exit 1; }
  awk '/^totals:/ { print $2 }' "$out"
}
if [ "${BENCH_SKIP_CALLGRIND:-0}" != 1 ]; then
  echo "== instructions (callgrind)"
  declare -A ir
  for size in 100k 1m; do
    ir[getline-$size]=$(instructions "getline-$size" "$getline" "$data/navigator-$size.html")
    for side in before after; do
      ir[read-$side-$size]=$(instructions "read-$side-$size" "${pipeline[$side]}" --count read --read \
        "$data/navigator-$size.html")
      ir[convert-$side-$size]=$(instructions "convert-$side-$size" "${pipeline[$side]}" --count convert \
        --convert "$data/navigator-$size.html" "$data/page-$size.html")
    done
    row "instructions: read $size" "${ir[read-before-$size]}" "${ir[read-after-$size]}" \
      "getline scan ${ir[getline-$size]}"
    row "instructions: read $size / getline scan" \
      "$(awk -v a="${ir[read-before-$size]}" -v b="${ir[getline-$size]}" 'BEGIN { printf "%.2f", a / b }')" \
      "$(awk -v a="${ir[read-after-$size]}" -v b="${ir[getline-$size]}" 'BEGIN { printf "%.2f", a / b }')" "<= 2"
    row "instructions: conversion $size" "${ir[convert-before-$size]}" "${ir[convert-after-$size]}"
  done
  for what in read convert; do
    row "instructions: $what 1m / 100k" \
      "$(awk -v a="${ir[$what-before-1m]}" -v b="${ir[$what-before-100k]}" 'BEGIN { printf "%.2f", a / b }')" \
      "$(awk -v a="${ir[$what-after-1m]}" -v b="${ir[$what-after-100k]}" 'BEGIN { printf "%.2f", a / b }')" "<= 10.5"
  done
fi

# --- Memory -------------------------------------------------------------------
echo "== memory at 1m"
field() { sed -n "s/.* $1=\([0-9]*\).*/\1/p" <<<"$2"; }
links=$(grep -ci '<dt><a ' "$data/navigator-1m.html")
declare -A job_memory read_memory
for side in before after; do
  cp "$data/page-1m.html" "$work/memory-$side.html"
  job_memory[$side]=$("${pipeline[$side]}" --memory "$data/navigator-1m.html" "$work/memory-$side.html" |
    grep '^memory phase=process')
  read_memory[$side]=$("${pipeline[$side]}" --memory --read "$data/navigator-1m.html" | grep '^memory phase=process')
  echo "$side: whole job ${job_memory[$side]}; read ${read_memory[$side]}"
done
per_link() { awk -v a="$(field "$1" "$2")" -v n="$links" 'BEGIN { printf "%.0f", a / n }'; }
row "peak anonymous memory, whole job 1m, bytes a link" "$(per_link peak_anon "${job_memory[before]}")" \
  "$(per_link peak_anon "${job_memory[after]}")" "<= 250"
row "peak heap, whole job 1m, bytes a link" "$(per_link heap_peak "${job_memory[before]}")" \
  "$(per_link heap_peak "${job_memory[after]}")"
row "mapped file pages at their peak, whole job 1m, bytes" "$(field peak_file "${job_memory[before]}")" \
  "$(field peak_file "${job_memory[after]}")"
row "peak anonymous memory, read 1m, bytes a link" "$(per_link peak_anon "${read_memory[before]}")" \
  "$(per_link peak_anon "${read_memory[after]}")" "<= 100"
row "mapped file pages at their peak, read 1m, bytes" "$(field peak_file "${read_memory[before]}")" \
  "$(field peak_file "${read_memory[after]}")"
row "outputs the same bytes" "-" "$same"

markdown=$results/before-after.md
{
  echo "| measure | before | after | target |"
  echo "|---|---:|---:|---|"
  awk -F'\t' '{ printf "| %s | %s | %s | %s |\n", $1, $2, $3, $4 }' "$rows"
  echo
  echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); $round_count rounds."
} >"$markdown"
echo
cat "$markdown"
