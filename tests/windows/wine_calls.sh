#!/usr/bin/env bash
# wine_calls.sh EXE EXPECTED: runs the Windows program under Wine, in a
# prefix of its own, and reads every call of kernel32's Beep from Wine's
# relay trace. Wine's Beep does not wait for its tone, so this judges the
# calls, not their timing.
set -euo pipefail
exe=$1 expected=$2
work=$(mktemp -d /tmp/melody-wine.XXXXXX)
export WINEPREFIX=$work/prefix WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
unset DISPLAY WAYLAND_DISPLAY
cleanup() { wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT

WINEDEBUG=-all timeout 300 wineboot -i >/dev/null 2>&1 || { echo "FAIL: the Wine prefix could not be made"; exit 1; }

fail=0
calls() {  # relay trace on stdin: the Beep calls as "frequency duration"
    sed -n 's/.*:Call KERNEL32\.Beep(\([0-9a-fA-F]*\),\([0-9a-fA-F]*\)).*/\1 \2/p' |
        while read -r f d; do echo "$((16#$f)) $((16#$d))"; done
}
for args in "" "--help 440 x"; do
    rc=0
    # shellcheck disable=SC2086
    WINEDEBUG=+relay timeout 120 wine "$exe" $args >"$work/out" 2>"$work/trace" || rc=$?
    calls <"$work/trace" >"$work/calls"
    if [ "$rc" -ne 0 ]; then echo "FAIL: exit status $rc with arguments '$args'"; fail=1; fi
    if diff -u "$expected" "$work/calls"; then
        echo "ok: $(wc -l <"$work/calls") Beep calls, the score in order, with arguments '$args'"
    else
        echo "FAIL: the Beep calls differ from the score with arguments '$args'"; fail=1
    fi
done

rc=0
WINEDEBUG=-all timeout 120 wine "$exe" >"$work/out" 2>"$work/err" || rc=$?
if [ "$rc" -ne 0 ]; then echo "FAIL: exit status $rc"; fail=1; fi
if [ -s "$work/out" ] || [ -s "$work/err" ]; then
    echo "FAIL: printed something:"; cat "$work/out" "$work/err"; fail=1
else
    echo "ok: exit status 0, nothing printed"
fi
exit $fail
