#!/usr/bin/env bash
# A private PulseAudio for the tests: its own runtime folder and socket under
# /tmp, one null sink at 48 kHz mono and nothing else. It never touches the
# user's own server or speakers.
#
#   sound_server.sh start        starts one; prints its folder, then the
#                                environment a client needs, one VAR=value a line
#   sound_server.sh stop DIR     stops the one in DIR and removes DIR
#   sound_server.sh stop-listed FILE
#                                stops every one whose folder FILE lists
#
# With MELODY_SOUND_LIST set, start adds the folder to that file, so a
# cleanup can find servers left behind by a test that died.
set -euo pipefail

die() { echo "sound_server: $*" >&2; exit 1; }

client_env() {
    local dir=$1
    echo "PULSE_SERVER=unix:$dir/pulse.sock"
    echo "PULSE_COOKIE=$dir/cookie"
    echo "PULSE_CLIENTCONFIG=$dir/client.conf"
}

stop() {
    local dir=$1
    [ -d "$dir" ] || return 0
    for name in keep pulse; do
        if [ -f "$dir/$name.pid" ]; then
            local pid
            pid=$(cat "$dir/$name.pid")
            kill "$pid" 2>/dev/null || true
            for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
            kill -9 "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$dir"
}

sink_latency_us() {
    pactl list sinks 2>/dev/null | sed -n 's/^[[:space:]]*Latency: \([0-9]*\) usec.*/\1/p' | head -n1
}

start() {
    command -v pulseaudio >/dev/null || die "pulseaudio is not installed (run scripts/setup)"
    local dir
    dir=$(mktemp -d /tmp/melody-sound.XXXXXX)
    [ -n "${MELODY_SOUND_LIST:-}" ] && echo "$dir" >> "$MELODY_SOUND_LIST"
    mkdir -p "$dir/run" "$dir/home" "$dir/state"
    chmod 700 "$dir/run"
    : > "$dir/client.conf"
    (
        # The daemon sees only its own folders, whatever the caller's
        # environment points at.
        unset PULSE_SERVER PULSE_SINK PULSE_SOURCE PULSE_CLIENTCONFIG
        export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/home/.config"
        export PULSE_RUNTIME_PATH="$dir/run/pulse" PULSE_STATE_PATH="$dir/state" PULSE_COOKIE="$dir/cookie"
        exec setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
            --log-target="file:$dir/pulse.log" --log-level=notice \
            -L "module-native-protocol-unix socket=$dir/pulse.sock auth-anonymous=1" \
            -L "module-null-sink sink_name=melody_null rate=48000 channels=1 format=s16le" \
            </dev/null >/dev/null 2>&1
    ) &
    echo $! > "$dir/pulse.pid"

    while IFS= read -r kv; do export "${kv?}"; done < <(client_env "$dir")
    local ready=
    for _ in $(seq 200); do
        if pactl info >/dev/null 2>&1; then ready=1; break; fi
        sleep 0.05
    done
    [ -n "$ready" ] || { stop "$dir"; die "the server did not start"; }

    # An idle null sink renders far ahead; a silent low-latency stream keeps
    # it close to real time.
    setsid pacat --playback --raw --rate=48000 --channels=1 --format=s16le --latency-msec=10 \
        --client-name=melody-keepalive /dev/zero </dev/null >/dev/null 2>&1 &
    echo $! > "$dir/keep.pid"

    # Settled: under 50 ms in five readings running.
    local settled= under=0
    for _ in $(seq 300); do
        local us
        us=$(sink_latency_us)
        if [ -n "$us" ] && [ "$us" -lt 50000 ]; then under=$((under + 1)); else under=0; fi
        if [ "$under" -ge 5 ]; then settled=1; break; fi
        sleep 0.05
    done
    [ -n "$settled" ] || { stop "$dir"; die "the sink's latency did not settle under 50 ms"; }
    echo "$dir"
    client_env "$dir"
}

case "${1:-}" in
    start) start ;;
    stop) stop "${2:?folder}" ;;
    stop-listed)
        list=${2:?list file}
        if [ -f "$list" ]; then
            while IFS= read -r d; do stop "$d"; done < "$list"
            rm -f "$list"
        fi
        ;;
    *) die "usage: sound_server.sh start | stop DIR | stop-listed FILE" ;;
esac
