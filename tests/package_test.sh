#!/usr/bin/env bash
# package_test.sh BUILD_DIR VERSION: the .deb holds the program, its gzipped
# manual page and the README, and depends on what the binary links; an
# install under a prefix lays down the same files.
set -euo pipefail
build=$1 version=$2
cmake --build "$build" --target package >/dev/null
deb=$build/melody_${version}_amd64.deb
[ -f "$deb" ] || { echo "FAIL: no $deb"; exit 1; }

fail=0
files=$(dpkg-deb -c "$deb" | awk '{print $NF}')
want=(./usr/bin/melody ./usr/share/man/man1/melody.1.gz ./usr/share/doc/melody/README.md)
for f in "${want[@]}"; do
    if grep -qx "$f" <<<"$files"; then echo "ok: $f"; else echo "FAIL: $f missing"; fail=1; fi
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -Eq '(^|, )libasound2( |,|$)' <<<"$depends" || { echo "FAIL: Depends does not name libasound2"; fail=1; }
grep -Eq '(^|, )libc6( |,|$)' <<<"$depends" || { echo "FAIL: Depends does not name libc6"; fail=1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp/deb"
gzip -t "$tmp/deb/usr/share/man/man1/melody.1.gz" || { echo "FAIL: the manual page is not gzipped"; fail=1; }
file "$tmp/deb/usr/bin/melody" | grep -q 'ELF 64-bit' || { echo "FAIL: /usr/bin/melody is not an ELF program"; fail=1; }

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
for f in "${want[@]}"; do
    rel=${f#./usr/}
    if [ -f "$tmp/prefix/$rel" ]; then echo "ok: installed $rel"; else echo "FAIL: install lacks $rel"; fail=1; fi
done
exit $fail
