#!/usr/bin/env bash
# pe_header.sh EXE OBJDUMP: the Windows program is a PE32 console program for
# i386 with ASLR and DEP on, importing only kernel32 (Beep among it) and the
# C runtime.
set -euo pipefail
exe=$1 objdump=$2
headers=$("$objdump" -p "$exe")
fail=0
check() {  # description, pattern
    if ! grep -Eq "$2" <<<"$headers"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi
}
check "format is pei-i386" 'file format pei-i386'
check "PE32 optional header" '^Magic[[:space:]]+010b'
check "console subsystem" '^Subsystem[[:space:]]+00000003'
check "dynamic base (ASLR)" '^[[:space:]]+DYNAMIC_BASE'
check "NX compatible (DEP)" '^[[:space:]]+NX_COMPAT'

dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)
echo "imports: $(echo $dlls)"
for d in $dlls; do
    case "$d" in
        kernel32.dll|msvcrt.dll) ;;
        *) echo "FAIL: imports $d"; fail=1 ;;
    esac
done
grep -qx kernel32.dll <<<"$dlls" || { echo "FAIL: no kernel32 import"; fail=1; }

beep=$(awk '/DLL Name:/ { dll = tolower($3) }
            dll == "kernel32.dll" && $NF == "Beep" { print "found" }' <<<"$headers")
if [ "$beep" = found ]; then echo "ok: Beep imported from kernel32"; else echo "FAIL: Beep is not among kernel32's imports"; fail=1; fi
exit $fail
