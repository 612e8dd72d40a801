#!/usr/bin/env bash
# Measures the built application's CPU share (user + system time from /proc/<pid>/stat over
# ten seconds, in per cent of one core) in three states: at rest with the live source, with
# an analysed file paused, and while the file is auditioned. It runs the application on a
# JACK dummy server of its own and, without a display, under Xvfb.
#
#   bench/app-cpu-share.sh [BUILD-DIR]        (default: build, a Release tree)
#
# To see where the time goes, attach a sampling profiler to the application's process
# during a state's ten seconds.
# The file is dropped with the test drag source and played with a click on the transport
# chip at the bounds the window writes to its state file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$build"
fi

application="$build/Quillfen_artefacts/Release/Standalone/Quillfen"
[ -x "$application" ] || application=$(find "$build" -path '*Standalone/Quillfen' -type f -perm -u+x | head -n 1)
dragSource="$build/quillfen_xdnd_source"
for program in "$application" "$dragSource"; do
    [ -x "$program" ] || { echo "Build the application and quillfen_xdnd_source in $build first."; exit 1; }
done

work=$(mktemp -d)
appPid=""
cleanup() {
    if [ -n "$appPid" ]; then
        kill "$appPid" 2> /dev/null || true
        wait "$appPid" 2> /dev/null || true
    fi
    stop_jack_dummy
    rm -rf "$work"
}
source "$root/scripts/lib/jack-dummy.sh"
start_jack_dummy "quillfen-cpu-$$"
trap cleanup EXIT

# A master longer than the measurements, and a home of its own: no stored state, no update
# check leaving the machine, no browser.
sox -n -r 48000 -c 2 -b 24 "$work/tone.wav" synth 60 sine 1000 vol -20dB
mkdir -p "$work/home/bin"
printf '#!/bin/sh\nexit 0\n' > "$work/home/bin/xdg-open"
chmod +x "$work/home/bin/xdg-open"
state="$work/ui-state.json"

HOME="$work/home" PATH="$work/home/bin:$PATH" QUILLFEN_UI_STATE="$state" \
QUILLFEN_UPDATE_FEED_URL="http://127.0.0.1:9/feed.json" "$application" > "$work/app.log" 2>&1 &
appPid=$!

# Prints the value at a path of the state file ("state/playing"), or nothing. Slashes part
# the path because the names of the bounds hold dots.
read_state() {
    python3 - "$state" "$1" << 'EOF'
import json, sys
try:
    value = json.load(open(sys.argv[1]))
    for key in sys.argv[2].split('/'):
        value = value[int(key)] if isinstance(value, list) else value[key]
    print(json.dumps(value) if isinstance(value, (list, dict, bool)) else value)
except Exception:
    pass
EOF
}

wait_state() {
    local path=$1 expected=$2 seconds=$3
    for _ in $(seq $((seconds * 10))); do
        [ "$(read_state "$path")" = "$expected" ] && return 0
        sleep 0.1
    done
    echo "The window's $path did not become $expected within $seconds s."; cat "$work/app.log"; exit 1
}

# Per cent of one core over ten seconds.
cpu_share() {
    local ticks
    ticks=$(getconf CLK_TCK)
    local before after
    before=$(awk '{ print $14 + $15 }' "/proc/$appPid/stat")
    sleep 10
    after=$(awk '{ print $14 + $15 }' "/proc/$appPid/stat")
    awk -v a="$after" -v b="$before" -v t="$ticks" 'BEGIN { printf "%.1f", (a - b) * 100 / (t * 10) }'
}

centre_of() {
    read_state "bounds/$1" | python3 -c 'import json,sys; b=json.load(sys.stdin); print(b[0]+b[2]//2, b[1]+b[3]//2)'
}

wait_state "state/source" "live" 60
sleep 3
live=$(cpu_share live)

window=$(xdotool search --sync --pid "$appPid" --name '^Quillfen$' | head -n 1)
editor=$(read_state "editor")
read -r x y < <(python3 -c "import json; b=json.loads('$editor'); print(b[0]+300, b[1]+300)")
"$dragSource" "$window" "$x" "$y" drop "$work/tone.wav" > /dev/null
wait_state "state/slots/0/phase" "ready" 120
wait_state "state/source" "file" 20
sleep 3
paused=$(cpu_share paused)

# shellcheck disable=SC2046
xdotool mousemove --sync $(centre_of "analysisSurface.transportButton") click 1
wait_state "state/playing" "true" 20
sleep 1
playing=$(cpu_share playing)

echo "CPU share of one core, 10 s each: live at rest $live %, paused file $paused %, auditioning $playing %"
