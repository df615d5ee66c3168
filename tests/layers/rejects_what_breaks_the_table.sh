#!/usr/bin/env bash
# The layer check passes the tree as it is and rejects exactly what one
# change adds against the table, each case on a scratch copy of the tree:
# an include of a higher layer, and a folder of sources the table has no
# row for (whose includes would otherwise go unchecked).
set -euo pipefail
source_root=$1
scratch_parent=$(mktemp -d)
trap 'rm -rf "$scratch_parent"' EXIT

# A fresh copy of what the check reads, with a harness folder and a build
# folder beside the program's folders, as in a working tree.
fresh_copy() {
  scratch="$scratch_parent/$1"
  mkdir -p "$scratch/tools" "$scratch/tests/io" "$scratch/build/generated/core"
  cp "$source_root/tools/check-layers" "$scratch/tools/"
  cp -r "$source_root/cmake" "$scratch/"
  for folder in io core sources convert notes targets settings discovery cli gui; do
    [ -d "$source_root/$folder" ] && cp -r "$source_root/$folder" "$scratch/"
  done
  echo '#include "gui/frm_main.h"' >"$scratch/tests/io/any_test.cpp"
  touch "$scratch/build/CMakeCache.txt"
  echo '#include "gui/frm_main.h"' >"$scratch/build/generated/core/build_config.h"
}

change_none() { :; }
change_higher_include() {
  echo '#include "targets/link_area.h"' >>"$scratch/io/text.cpp"
  expected="io/text.cpp:$(wc -l <"$scratch/io/text.cpp"): #include \"targets/link_area.h\""
}
change_folder_without_row() {
  mkdir "$scratch/web"
  echo '#include "io/text.h"' >"$scratch/web/page.cpp"
  expected="web: a folder of sources without a row in cmake/layers.cmake"
}

# change | exit status expected
cases=(
  "change_none 0"
  "change_higher_include 1"
  "change_folder_without_row 1"
)
failed=0
for row in "${cases[@]}"; do
  read -r change status_expected <<<"$row"
  fresh_copy "$change"
  expected=""
  "$change"
  set +e
  found=$("$scratch/tools/check-layers" "$scratch" 2>&1)
  status=$?
  set -e
  if [ $status -ne "$status_expected" ] || [ "$found" != "$expected" ]; then
    echo "$change: expected exit $status_expected and: $expected"
    echo "$change: got exit $status and: $found"
    failed=1
  fi
done
exit $failed
