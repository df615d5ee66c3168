#!/usr/bin/env bash
# Generates the benchmark inputs into a temporary folder, runs every
# benchmark beside its baselines in one run, and prints each ratio beside
# its target with PASS or MISS.
#
#   bench/compare.sh [BUILD-FOLDER]        (default: build-bench)
#
# Environment: BENCH_REPETITIONS (default 5; the median counts),
# BENCH_KEEP_DATA=1 keeps the generated folder, BENCH_SKIP_HYPERFINE=1,
# BENCH_WATCH_IDLE_SECONDS (default 30) for the idle watch.
# A markdown table of the figures is written to BUILD-FOLDER/bench/results.md.
set -euo pipefail

build=${1:-build-bench}
bin=$build/bench
repetitions=${BENCH_REPETITIONS:-5}
for program in marlgate_bench_generate getline_scan pipeline marlgate_bench_sources \
  marlgate_bench_convert marlgate_bench_targets watch_bench; do
  [ -x "$bin/$program" ] || { echo "compare.sh: $bin/$program is missing; build first" >&2; exit 1; }
done
# The command-line program is built beside the window, in the program folder.
cli=$build/gui/marlgate-cli
[ -x "$cli" ] || { echo "compare.sh: $cli is missing; build first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "compare.sh: hyperfine is missing (apt-get install hyperfine)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "compare.sh: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

data=$(mktemp -d "${TMPDIR:-/tmp}/marlgate-bench.XXXXXX")
if [ "${BENCH_KEEP_DATA:-0}" = 1 ]; then
  echo "compare.sh: keeping the inputs in $data"
else
  trap 'rm -rf "$data"' EXIT
fi
export MARLGATE_BENCH_DATA=$data
results=$data/results
mkdir -p "$results"

echo "== Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "== Generating inputs into $data"
"$bin/marlgate_bench_generate" "$data"

# --- Google Benchmark programs, each with its own baselines -------------------
for area in sources convert targets; do
  # The repetitions of all benchmarks of a program run in random turns, so a
  # ratio's two sides are measured over the same minutes: this machine's
  # speed drifts by a fifth from one minute to the next.
  echo "== marlgate_bench_$area ($repetitions repetitions in random turns, median)"
  "$bin/marlgate_bench_$area" --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/$area.csv" --benchmark_out_format=csv 2>/dev/null |
    { grep -E '_median|^[A-Za-z-]+/' || true; } | grep -vE '_(mean|stddev|cv)' |
    sed -E 's@/min_time:[0-9.]*/real_time(_median)?@@'
done

# Milliseconds of one benchmark from a program's CSV: the median of the
# repetitions, or the single run when there was one.
gb() {
  awk -F, -v want="$2" '
    /^"/ {
      name = $1; gsub(/"/, "", name)
      kind = (name ~ /_median$/) ? "median" : (name ~ /_(mean|stddev|cv)$/) ? "other" : "run"
      sub(/\/min_time:.*/, "", name)
      if (name != want || kind == "other") next
      t = $3; u = $5
      if (u == "ns") t /= 1e6; else if (u == "us") t /= 1e3; else if (u == "s") t *= 1e3
      if (kind == "median") median = t; else run = t
    }
    END { print (median != "") ? median : (run != "") ? run : "nan" }' "$results/$1.csv"
}

# --- Whole processes side by side with hyperfine ------------------------------
# Mean milliseconds of a named command from a hyperfine CSV export.
hf() {
  awk -F, -v want="$2" 'NR > 1 && $1 == want { print $2 * 1000; found = 1 } END { if (!found) print "nan" }' \
    "$results/hyperfine-$1.csv"
}

page_copy() { cp "$data/$1" "$data/run-$1"; echo "$data/run-$1"; }

if [ "${BENCH_SKIP_HYPERFINE:-0}" != 1 ]; then
  for size in 100k 1m; do
    nav=$data/navigator-$size.html
    page=$(page_copy "page-$size.html")
    runs=10; [ "$size" = 1m ] && runs=3
    echo "== hyperfine: the whole job on navigator-$size.html"
    hyperfine -N --style basic --warmup 1 --runs "$runs" --export-csv "$results/hyperfine-$size.csv" \
      -n pipeline "$bin/pipeline $nav $page" \
      -n read "$bin/pipeline --read $nav" \
      -n getline "$bin/getline_scan $nav" \
      -n cat "cat $nav" 2>&1 | grep -vE '^ *$'
  done
  echo "== hyperfine: single operations on their inputs"
  mkdir -p "$data/out-pipeline"
  hyperfine -N --style basic --warmup 1 --runs 10 --export-csv "$results/hyperfine-ops.csv" \
    -n comments "$bin/pipeline --comments $data/page-100k.html" \
    -n getline-page "$bin/getline_scan $data/page-100k.html" \
    -n harvest "$bin/pipeline --harvest $data/harvest-50mb.html" \
    -n getline-harvest "$bin/getline_scan $data/harvest-50mb.html" \
    -n cat-harvest "cat $data/harvest-50mb.html" \
    -n favorites "$bin/pipeline --favorites $data/favorites-10k" \
    -n directory "$bin/pipeline --directory $data/navigator-dir-1000.html $data/out-pipeline" 2>&1 | grep -vE '^ *$'
fi

# --- marlgate-cli beside the pipeline program ---------------------------------
# The two run in turns (pipeline, cli, cli, pipeline, ...) and the medians
# are compared: this machine's speed drifts from one minute to the next, and
# hyperfine would time all runs of one before the other. Each side has its
# own copy of the page it rewrites.
# in_turns NAME RUNS COMMAND-A COMMAND-B: milliseconds per run into turns-NAME.
in_turns() {
  local name=$1 runs=$2 a=$3 b=$4 i side start
  : >"$results/turns-$name"
  for side in a b; do  # a warm-up run, which must work
    ${!side} >/dev/null || { echo "compare.sh: failed: ${!side}" >&2; exit 1; }
  done
  # Who goes first changes every round: the second of a pair pays for the
  # writeback of the first one's pages (15% on the directory job).
  for ((i = 0; i < runs; i++)); do
    local order="a b"; ((i % 2)) && order="b a"
    for side in $order; do
      start=$EPOCHREALTIME
      ${!side} >/dev/null 2>&1
      awk -v side="$side" -v s="$start" -v e="$EPOCHREALTIME" \
        'BEGIN { printf "%s %.3f\n", side, (e - s) * 1000 }' >>"$results/turns-$name"
    done
  done
}
# turns NAME SIDE: the median milliseconds of one side.
turns() {
  awk -v want="$2" '$1 == want { print $2 }' "$results/turns-$1" | sort -n |
    awk '{ v[NR] = $1 } END { print NR == 0 ? "nan" : NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
echo "== marlgate-cli beside pipeline, in turns (median)"
for size in 100k 1m; do
  runs=11; [ "$size" = 1m ] && runs=5
  cp "$data/page-$size.html" "$data/turns-pipeline-$size.html"
  cp "$data/page-$size.html" "$data/turns-cli-$size.html"
  in_turns "$size" "$runs" "$bin/pipeline $data/navigator-$size.html $data/turns-pipeline-$size.html" \
    "$cli --quiet --netscape $data/navigator-$size.html --to-page $data/turns-cli-$size.html"
  echo "the whole job on navigator-$size.html: pipeline $(turns "$size" a) ms, marlgate-cli $(turns "$size" b) ms"
done
mkdir -p "$data/turns-out-pipeline" "$data/turns-out-cli"
in_turns directory 11 "$bin/pipeline --directory $data/navigator-dir-1000.html $data/turns-out-pipeline" \
  "$cli --quiet --netscape $data/navigator-dir-1000.html --to-directory $data/turns-out-cli"
echo "a directory of 1000 folders: pipeline $(turns directory a) ms, marlgate-cli $(turns directory b) ms"

# --- Memory -------------------------------------------------------------------
echo "== memory"
field() { sed -n "s/.* $1=\([0-9]*\).*/\1/p" <<<"$2"; }
read_report=$("$bin/pipeline" --memory --read "$data/navigator-1m.html" | grep '^memory phase=read')
write_page=$(page_copy page-1m.html)
write_report=$("$bin/pipeline" --memory --write "$data/navigator-1m.html" "$write_page" | grep '^memory phase=write')
reuse_report=$("$bin/pipeline" --memory --read "$data/navigator-reused-address.html" | grep '^memory phase=read')
reuse_longest=$(LC_ALL=C awk '{ if (length($0) > m) m = length($0) } END { print m }' "$data/navigator-reused-address.html")
echo "$read_report"
echo "$write_report"
echo "$reuse_report"
time_peak_kib=$(/usr/bin/time -f '%M' "$bin/pipeline" --read "$data/navigator-1m.html" 2>&1 >/dev/null | tail -1)
nav1m_bytes=$(stat -c %s "$data/navigator-1m.html")
longest_line=$(LC_ALL=C awk '{ if (length($0) > m) m = length($0) } END { print m }' "$data/navigator-1m.html")

# --- The window (only when the window's benchmark was built) ------------------
echo "== marlgate-cli watch (idle ${BENCH_WATCH_IDLE_SECONDS:-30} s, a change, 1,000 regenerations)"
watch_report=$("$bin/watch_bench" "$cli" "$data/chromium-100k.json")
echo "$watch_report"
wf() { sed -n "s/^$1=//p" <<<"$watch_report"; }

gui_ratio=nan startup_ms=nan startup_inside_ms=nan
if [ -x "$bin/marlgate_bench_gui" ]; then
  echo "== the window (offscreen)"
  export QT_QPA_PLATFORM=offscreen
  gui_report=$("$bin/marlgate_bench_gui" --read "$data/navigator-100k.html" 2>/dev/null)
  echo "$gui_report"
  gui_ratio=$(sed -n 's/.*window_over_headless=\([0-9.]*\).*/\1/p' <<<"$gui_report")
  # Start-up with the demo environment's sources, as `make run` starts it;
  # the whole process, from exec to the first paint of the main window.
  repo=$(cd "$(dirname "$0")/.." && pwd)
  startup_inside_ms=$(WINEPREFIX=$repo/examples/wineprefix "$bin/marlgate_bench_gui" --startup 2>/dev/null |
    sed -n 's/startup_ms=//p')
  WINEPREFIX=$repo/examples/wineprefix hyperfine -N --style basic --warmup 2 --runs 15 \
    --export-csv "$results/hyperfine-startup.csv" -n startup "$bin/marlgate_bench_gui --startup" 2>&1 |
    grep -vE '^ *$'
  startup_ms=$(hf startup startup)
else
  echo "== the window: not built (needs the Qt window library marlgate_gui; configure with MARLGATE_BUILD_APP=ON)"
fi

# --- The table ----------------------------------------------------------------
rows=$results/rows
: >"$rows"
# row ID TEXT NUMERATOR DENOMINATOR TARGET [NOTE]: a ratio that must stay at or below TARGET.
row() { printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" "${6:-}" >>"$rows"; }
nav=navigator-100k.html nav1m=navigator-1m.html

row read "ReadNavigatorBookmarks 100k / getline (aim 2)" "$(gb sources ReadNavigatorBookmarks/$nav)" "$(gb sources getline/$nav)" 4
row read-crlf "ReadNavigatorBookmarks 100k CR LF / getline" "$(gb sources ReadNavigatorBookmarks/navigator-100k-crlf.html)" "$(gb sources getline/navigator-100k-crlf.html)" 4
row read-cr "ReadNavigatorBookmarks 100k lone CR / getline" "$(gb sources ReadNavigatorBookmarks/navigator-100k-cr.html)" "$(gb sources getline/navigator-100k-cr.html)" 4
row read-chromium "ReadChromiumBookmarks 100k / getline" "$(gb sources ReadChromiumBookmarks/chromium-100k.json)" "$(gb sources getline/chromium-100k.json)" 3
row pipeline "pipeline 100k / getline_scan (processes)" "$(hf 100k pipeline)" "$(hf 100k getline)" 6
row cli "marlgate-cli 100k / pipeline (processes in turns, the whole job)" "$(turns 100k b)" "$(turns 100k a)" 1.1
row cli-1m "marlgate-cli 1m / pipeline (processes in turns, the whole job)" "$(turns 1m b)" "$(turns 1m a)" 1.1
row cli-directory "marlgate-cli / pipeline, 1000 folders to a directory (in turns)" "$(turns directory b)" "$(turns directory a)" 1.1
row convert "ConvertTree 100k / getline" "$(gb convert ConvertTree/$nav)" "$(gb convert getline/$nav)" 3
row convert-html5 "ConvertTree HTML5 100k / ConvertTree 100k (the described default)" "$(gb convert ConvertTree/HTML5/$nav)" "$(gb convert ConvertTree/$nav)" 1.3
row comments "LoadComments page 100k / getline" "$(gb convert LoadComments/page-100k.html)" "$(gb convert getline/page-100k.html)" 3
row firefox "ReadFirefoxPlaces 100k / copy + bare SQL query" "$(gb sources ReadFirefoxPlaces/places-100k.sqlite)" "$(gb sources copy-query/places-100k.sqlite)" 2
row harvest "ReadAnyHtmlFile 50 MB / getline" "$(gb sources ReadAnyHtmlFile/harvest-50mb.html)" "$(gb sources getline/harvest-50mb.html)" 3
row lin-read "linear: ReadNavigatorBookmarks 1m / 100k" "$(gb sources ReadNavigatorBookmarks/$nav1m)" "$(gb sources ReadNavigatorBookmarks/$nav)" 12
row lin-expand "linear: ExpandTemplate 1m / 100k" "$(gb convert ExpandTemplate/$nav1m)" "$(gb convert ExpandTemplate/$nav)" 12
row lin-convert "linear: ConvertTree 1m / 100k" "$(gb convert ConvertTree/$nav1m)" "$(gb convert ConvertTree/$nav)" 12
row lin-comments "linear: LoadComments 1m / 100k" "$(gb convert LoadComments/page-1m.html)" "$(gb convert LoadComments/page-100k.html)" 12
row lin-write "linear: WriteLinkArea 1m / 100k" "$(gb targets WriteLinkArea/page-1m.html)" "$(gb targets WriteLinkArea/page-100k.html)" 12
row lin-write-disk "linear: plain write+flush+rename 1m / 100k (the disk; no target)" "$(gb targets write-flush/page-1m.html)" "$(gb targets write-flush/page-100k.html)" -
row lin-harvest "linear: ReadAnyHtmlFile 50 MB / 5 MB" "$(gb sources ReadAnyHtmlFile/harvest-50mb.html)" "$(gb sources ReadAnyHtmlFile/harvest-5mb.html)" 12
row lin-favorites "linear: ReadFavorites 10k / 1k" "$(gb sources ReadFavorites/favorites-10k)" "$(gb sources ReadFavorites/favorites-1k)" 12
row lin-directory "linear: ConvertToDirectory 1000 / 100 folders" "$(gb targets ConvertToDirectory/navigator-dir-1000.html)" "$(gb targets ConvertToDirectory/navigator-dir-100.html)" 12
row lin-pipeline "linear: pipeline in process 1m / 100k" "$(gb targets Pipeline/$nav1m)" "$(gb targets Pipeline/$nav)" 12
row lin-getline "linear: getline scan itself 1m / 100k (no target)" "$(gb sources getline/$nav1m)" "$(gb sources getline/$nav)" -
row lin-profiles "linear: FindBrowserProfiles 5000 / 500 Firefox profiles" "$(gb sources FindBrowserProfiles/firefox-5000)" "$(gb sources FindBrowserProfiles/firefox-500)" 20 "quadratic gave 106; the kernel's lookups in one folder of 5000 grow a little faster than linear"
row store-100k "second of two identical page runs, store of 1,000,000 notes / no store, 100k" "$(gb targets PageWithStore/page-100k.html)" "$(gb targets PageWithoutStore/page-100k.html)" 1.1 "first run with the store: see first_run_ms in the targets report"
row store-1m "second of two identical page runs, store of 1,000,000 notes / no store, 1m" "$(gb targets PageWithStore/page-1m.html)" "$(gb targets PageWithoutStore/page-1m.html)" 1.1
row directory-old-pages "ConvertToDirectory 100 folders into a folder that also holds 1,000 pages it no longer writes / ConvertToDirectory 1000 folders" "$(gb targets ConvertToDirectoryOldPages/navigator-dir-1000.html)" "$(gb targets ConvertToDirectory/navigator-dir-1000.html)" 1.2
row folder-keys "MakeFolderKey 10,000 of one name / distinct" "$(gb sources MakeFolderKey/same-name)" "$(gb sources MakeFolderKey/distinct-names)" 2
for flood in navigator-5mb harvest-5mb page-5mb; do
  case $flood in
    navigator-5mb) program=sources what=ReadNavigatorBookmarks ;;
    harvest-5mb) program=sources what=ReadAnyHtmlFile ;;
    page-5mb) program=convert what=LoadComments ;;
  esac
  row "flood-$flood" "hash flood: $what $flood crafted / ordinary of that size" \
    "$(gb $program $what/flood-$flood.html)" "$(gb $program $what/plain-$flood.html)" 2
done
row mem-read "peak RSS reading 1m (time -v) / file size" "$((time_peak_kib * 1024))" "$nav1m_bytes" 1.5
row mem-read-phase "peak RSS during the read (/proc) / file size" "$(field peak_rss "$read_report")" "$nav1m_bytes" 1.5
row mem-transient "heap held by the read beyond the tree / (longest line + 4 MiB)" \
  "$(($(field heap_extra "$read_report") - $(field heap_kept "$read_report")))" "$((longest_line + 4194304))" 1 \
  "longest line $longest_line bytes"
# The tree holds at most the file; the line being read may stand in a
# buffer grown to twice its length.
row mem-reuse "heap held reading one 10 MB address reused by 150 links / (file + 2 x longest line + 4 MiB)" \
  "$(field heap_extra "$reuse_report")" "$(($(field file_bytes "$reuse_report") + 2 * reuse_longest + 4194304))" 1
row mem-write "heap held by WriteLinkArea 1m / (page + new text)" "$(field heap_extra "$write_report")" \
  "$(($(field file_bytes "$write_report") + $(field file_bytes_after "$write_report")))" 1.01
row watch-idle-switches "watch idle: voluntary context switches gained" "$(wf idle_switches)" 1 0 \
  "over $(wf idle_seconds) s without events"
row watch-idle-run "watch idle: run time gained (/proc/PID/schedstat), ms" "$(wf idle_run_ms)" 1 10
row watch-picks-up "watch after idling: changes that did not reach the page" \
  "$((1 - $(wf picked_up_after_idle)))" 1 0
row watch-latency "watch: change to page written / (quiet period + one whole job)" \
  "$(wf change_to_page_ms)" "$(awk -v s="$(wf settle_ms)" -v j="$(wf one_job_ms)" 'BEGIN { print s + j }')" 1.1 \
  "chromium-100k.json: $(wf change_to_page_ms) ms; one job $(wf one_job_ms) ms"
row watch-heap "watch: heap in use (mallinfo2) after 1,000 regenerations / after 10" \
  "$(wf heap_after_1000)" "$(wf heap_after_10)" 1.1
row window "read through the window / headless read, 100k" "$gui_ratio" 1 1.2
row startup "start-up to the first paint of the window, whole process, ms" "$startup_ms" 1 150 \
  "inside the process: $startup_inside_ms ms"

markdown=$bin/results.md
awk -F'\t' -v md="$markdown" -v machine="$(nproc) × $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')" '
  BEGIN {
    printf "\n%-66s %10s %8s  %s\n", "measure", "figure", "target", "result"
    print "| measure | figure | target | result |" > md
    print "|---|---:|---:|---|" > md
    misses = 0
  }
  {
    if ($3 == "nan" || $4 == "nan" || $3 == "" || $4 == "" || $4 + 0 == 0) { value = "n/a"; verdict = "NOT MEASURED" }
    else {
      v = $3 / $4; value = sprintf("%.2f", v)
      if ($5 == "-") verdict = "info"
      else if (v <= $5 + 0) verdict = "PASS"
      else { verdict = "MISS"; misses++ }
    }
    target = ($5 == "-") ? "-" : "<= " $5
    note = ($6 != "") ? " (" $6 ")" : ""
    printf "%-66s %10s %8s  %s%s\n", $2, value, target, verdict, note
    printf "| %s | %s | %s | %s%s |\n", $2, value, target, verdict, note > md
  }
  END {
    printf "\n%d target(s) missed. Machine: %s\n", misses, machine
    printf "\nMachine: %s.\n", machine > md
  }' "$rows"
echo "(markdown table in $markdown)"
