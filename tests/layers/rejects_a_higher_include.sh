#!/usr/bin/env bash
# The layer check rejects exactly the one include added against the table: a
# scratch copy of the tree whose io/text.cpp includes a target's header.
set -euo pipefail
source_root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tools"
cp "$source_root/tools/check-layers" "$scratch/tools/"
cp -r "$source_root/cmake" "$scratch/"
for folder in io core sources convert notes targets settings discovery cli gui; do
  [ -d "$source_root/$folder" ] && cp -r "$source_root/$folder" "$scratch/"
done

# The tree as it is passes.
"$scratch/tools/check-layers" "$scratch"

echo '#include "targets/link_area.h"' >>"$scratch/io/text.cpp"
line=$(wc -l <"$scratch/io/text.cpp")
set +e
found=$("$scratch/tools/check-layers" "$scratch")
status=$?
set -e
expected="io/text.cpp:$line: #include \"targets/link_area.h\""
if [ $status -ne 1 ] || [ "$found" != "$expected" ]; then
  echo "expected exit 1 and: $expected"
  echo "got exit $status and: $found"
  exit 1
fi
echo "rejected: $found"
