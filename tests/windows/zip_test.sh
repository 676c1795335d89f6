#!/usr/bin/env bash
# zip_test.sh BUILD_DIR VERSION: the Windows zip holds melody.exe and its text.
set -euo pipefail
build=$1 version=$2
cmake --build "$build" --target package >/dev/null
zip=$build/melody-${version}-win32.zip
[ -f "$zip" ] || { echo "FAIL: no $zip"; exit 1; }
list=$(cmake -E tar tf "$zip")
echo "$list"
fail=0
grep -Eq '(^|/)melody\.exe$' <<<"$list" || { echo "FAIL: no melody.exe in the zip"; fail=1; }
grep -Eq '(^|/)README\.txt$' <<<"$list" || { echo "FAIL: no README.txt in the zip"; fail=1; }
exit $fail
