# Whole processes timed in alternated rounds, to be sourced by the bench
# scripts. This machine's speed drifts by a fifth from one minute to the
# next, and a process that runs right after another pays for its
# writeback: so the compared commands run in turns, once each a round,
# the one going first changing every round, and the medians are compared.
#
#   rounds FOLDER NAME ROUNDS LABEL PREPARE COMMAND [LABEL PREPARE COMMAND ...]
#
# PREPARE runs, untimed, right before each timed run of COMMAND (":" for
# nothing; e.g. a fresh copy of the page a job rewrites). Both are shell
# text run with eval. One warm-up run of each command comes first and
# must succeed; a timed run that fails stops the script. The milliseconds
# of every run go to FOLDER/rounds-NAME, one "LABEL MS" line each.
#
#   rounds_stat FOLDER NAME LABEL median|min|max   one figure, ms ("nan" if none)
#   rounds_show FOLDER NAME LABEL                  "median ms (min–max)"

rounds() {
  local folder=$1 name=$2 count=$3
  shift 3
  local labels=() prepares=() commands=()
  while (($# >= 3)); do
    labels+=("$1") prepares+=("$2") commands+=("$3")
    shift 3
  done
  (($# == 0)) || { echo "rounds: LABEL PREPARE COMMAND come in threes" >&2; return 2; }
  local n=${#labels[@]} out=$folder/rounds-$name i k j start end
  : >"$out"
  for ((k = 0; k < n; k++)); do
    eval "${prepares[k]}" >/dev/null 2>&1
    eval "${commands[k]}" >/dev/null 2>&1 || {
      echo "rounds: failed: ${commands[k]}" >&2
      return 1
    }
  done
  for ((i = 0; i < count; i++)); do
    # Round i starts with command i mod n and goes on in the same circle.
    for ((j = 0; j < n; j++)); do
      k=$(((i + j) % n))
      eval "${prepares[k]}" >/dev/null 2>&1
      start=$EPOCHREALTIME
      eval "${commands[k]}" >/dev/null 2>&1 || {
        echo "rounds: failed: ${commands[k]}" >&2
        return 1
      }
      end=$EPOCHREALTIME
      awk -v l="${labels[k]}" -v s="$start" -v e="$end" 'BEGIN { printf "%s %.3f\n", l, (e - s) * 1000 }' >>"$out"
    done
  done
}

rounds_stat() {
  awk -v want="$3" '$1 == want { print $2 }' "$1/rounds-$2" 2>/dev/null | sort -g |
    awk -v what="$4" '
      { v[NR] = $1 }
      END {
        if (NR == 0) { print "nan"; exit }
        if (what == "min") print v[1]
        else if (what == "max") print v[NR]
        else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      }'
}

rounds_show() {
  printf '%s ms (%s–%s)' "$(rounds_stat "$1" "$2" "$3" median)" "$(rounds_stat "$1" "$2" "$3" min)" \
    "$(rounds_stat "$1" "$2" "$3" max)"
}

# rounds_print FOLDER NAME LABEL...: one line per label, for the log.
rounds_print() {
  local folder=$1 name=$2 label
  shift 2
  for label; do
    printf '  %-12s %s\n' "$label" "$(rounds_show "$folder" "$name" "$label")"
  done
}
