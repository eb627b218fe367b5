#!/usr/bin/env bash
# Every ribbon document that the add-in tests saved must be well-formed
# XML 1.0 for xmllint. Usage: check_ribbon_documents.sh <folder>
set -u
folder=$1
shopt -s nullglob
files=("$folder"/*.xml)
if [ ${#files[@]} -eq 0 ]; then
  echo "no ribbon documents in $folder: the tests that save them did not run"
  exit 1
fi
rc=0
for file in "${files[@]}"; do
  if xmllint --noout "$file"; then
    echo "well-formed: $(basename "$file")"
  else
    echo "NOT well-formed: $(basename "$file")"
    rc=1
  fi
done
exit $rc
