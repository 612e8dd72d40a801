#!/usr/bin/env bash
# Measures the built application's CPU share (user + system time from /proc/<pid>/stat over
# ten seconds, in per cent of one core) in four states:
#
#   live at rest       the live source, no input running: nothing on screen changes
#   live programme     the live input running, fed a loud master by another JACK client
#   paused file        the loud master analysed in slot A, the file source, audition paused
#   auditioning        the loud master auditioned
#
# The loud master is pink noise driven 9 dB into clipping (90 s, made with sox): its true
# peak lies above 0 dBTP and thousands of its samples sit at full scale. Each run starts the
# application afresh on a JACK dummy server of its own and, without a display, under Xvfb;
# each state's figure is the median of the runs.
#
#   bench/app-cpu-share.sh [--runs N] [--perf DIR] [BUILD-DIR]     (default: 3 runs, build)
#
# --perf DIR records the auditioning state of the first run with perf (perf record -g) into
# DIR/auditioning.data; "perf report -i DIR/auditioning.data --no-children" shows the split.
# The file is dropped with the test drag source, and the live-input chip and the transport
# chip are clicked at the bounds the window writes to its state file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

runs=3
perfDir=""
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --perf) perfDir=$2; shift 2 ;;
        -*) echo "unknown option $1"; exit 2 ;;
        *) break ;;
    esac
done
build=$(cd "${1:-$root/build}" && pwd)

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" --runs "$runs" ${perfDir:+--perf "$perfDir"} "$build"
fi

application="$build/Quillfen_artefacts/Release/Standalone/Quillfen"
[ -x "$application" ] || application=$(find "$build" -path '*Standalone/Quillfen' -type f -perm -u+x | head -n 1)
dragSource="$build/quillfen_xdnd_source"
player="$build/bench/quillfen-jack-play"
for program in "$application" "$dragSource" "$player"; do
    [ -x "$program" ] || { echo "Build the application, quillfen_xdnd_source and quillfen-jack-play in $build first."; exit 1; }
done
if [ -n "$perfDir" ] && ! command -v perf > /dev/null; then
    echo "perf is not installed: the auditioning state is measured without a profile."
    perfDir=""
fi
[ -n "$perfDir" ] && mkdir -p "$perfDir" && perfDir=$(cd "$perfDir" && pwd)

work=$(mktemp -d)
appPid=""
playerPid=""
stop_helpers() {
    for pid in "$playerPid" "$appPid"; do
        if [ -n "$pid" ]; then
            kill "$pid" 2> /dev/null || true
            wait "$pid" 2> /dev/null || true
        fi
    done
    appPid=""
    playerPid=""
}
cleanup() {
    stop_helpers
    stop_jack_dummy
    rm -rf "$work"
}
source "$root/scripts/lib/jack-dummy.sh"
start_jack_dummy "quillfen-cpu-$$"
trap cleanup EXIT

# The loud master, as a file to drop and as raw frames for the player.
sox -V1 -n -r 48000 -c 2 -b 24 "$work/master.wav" synth 90 pinknoise norm 0 gain 9
sox -V1 "$work/master.wav" -t f32 -c 2 -r 48000 "$work/master.f32"

state="$work/ui-state.json"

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

# Per cent of one core over ten seconds; with a file name, perf samples the same ten seconds.
cpu_share() {
    local ticks before after
    ticks=$(getconf CLK_TCK)
    before=$(awk '{ print $14 + $15 }' "/proc/$appPid/stat")
    if [ -n "${1:-}" ]; then
        perf record -q -g -p "$appPid" -o "$1" -- sleep 10 > /dev/null 2>&1
    else
        sleep 10
    fi
    after=$(awk '{ print $14 + $15 }' "/proc/$appPid/stat")
    awk -v a="$after" -v b="$before" -v t="$ticks" 'BEGIN { printf "%.1f", (a - b) * 100 / (t * 10) }'
}

centre_of() {
    local bounds=""
    for _ in $(seq 50); do
        bounds=$(read_state "bounds/$1")
        [ -n "$bounds" ] && break
        sleep 0.1
    done
    [ -n "$bounds" ] || { echo "The window's state has no bounds for $1." >&2; exit 1; }
    echo "$bounds" | python3 -c 'import json,sys; b=json.load(sys.stdin); print(b[0]+b[2]//2, b[1]+b[3]//2)'
}

click() {
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(centre_of "$1") click 1
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

liveRest=(); liveProgramme=(); paused=(); playing=()

for run in $(seq "$runs"); do
    # A home of its own: no stored state but the JACK device with its input preferred, no
    # update check leaving the machine, no browser.
    home="$work/home-$run"
    mkdir -p "$home/bin" "$home/.config/Quillfen"
    printf '#!/bin/sh\nexit 0\n' > "$home/bin/xdg-open"
    chmod +x "$home/bin/xdg-open"
    cat > "$home/.config/Quillfen/Quillfen.settings" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512" audioDeviceInChans="0"
                 audioDeviceOutChans="11"/>
  </VALUE>
  <VALUE name="preferredLiveInputDevice" val="system"/>
</PROPERTIES>
EOF
    rm -f "$state"

    HOME="$home" PATH="$home/bin:$PATH" QUILLFEN_UI_STATE="$state" \
    QUILLFEN_UPDATE_FEED_URL="http://127.0.0.1:9/feed.json" "$application" > "$work/app.log" 2>&1 &
    appPid=$!

    wait_state "state/source" "live" 60
    sleep 3
    liveRest+=("$(cpu_share)")

    # The live input opened from its chip, then fed the loud master by the player.
    click "statusBar.liveInputChip"
    wait_state "state/liveInputChipLit" "true" 20
    "$player" qfprogramme "$work/master.f32" > "$work/player.log" 2>&1 &
    playerPid=$!
    for _ in $(seq 50); do grep -q playing "$work/player.log" && break; sleep 0.1; done
    inputs=$(jack_lsp | grep '^Quillfen:in' || true)
    [ "$(echo "$inputs" | grep -c .)" -ge 2 ] || { echo "The application's input ports did not appear."; exit 1; }
    jack_connect qfprogramme:out_1 "$(echo "$inputs" | sed -n 1p)"
    jack_connect qfprogramme:out_2 "$(echo "$inputs" | sed -n 2p)"
    sleep 3
    liveProgramme+=("$(cpu_share)")
    kill "$playerPid"; wait "$playerPid" 2> /dev/null || true; playerPid=""
    click "statusBar.liveInputChip"
    wait_state "state/liveInputChipLit" "false" 20

    window=$(xdotool search --sync --pid "$appPid" --name '^Quillfen$' | head -n 1)
    editor=$(read_state "editor")
    read -r x y < <(python3 -c "import json; b=json.loads('$editor'); print(b[0]+300, b[1]+300)")
    "$dragSource" "$window" "$x" "$y" drop "$work/master.wav" > /dev/null
    wait_state "state/slots/0/phase" "ready" 180
    wait_state "state/source" "file" 20
    sleep 3
    paused+=("$(cpu_share)")

    click "analysisSurface.transportButton"
    wait_state "state/playing" "true" 20
    sleep 1
    profile=""
    [ -n "$perfDir" ] && [ "$run" = 1 ] && profile="$perfDir/auditioning.data"
    playing+=("$(cpu_share "$profile")")

    stop_helpers
    echo "run $run: live at rest ${liveRest[-1]} %, live programme ${liveProgramme[-1]} %, paused file ${paused[-1]} %, auditioning ${playing[-1]} %"
done

echo "CPU share of one core, median of $runs runs of 10 s: live at rest $(median "${liveRest[@]}") %," \
     "live input with programme $(median "${liveProgramme[@]}") %, paused file $(median "${paused[@]}") %," \
     "auditioning the loud master $(median "${playing[@]}") %"
[ -n "$perfDir" ] && echo "Profile of the first run's auditioning: perf report -i $perfDir/auditioning.data --no-children"
exit 0
