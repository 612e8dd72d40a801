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
# each state's figure is the median of the runs. Without a display of the caller's, the
# Xvfb display reports a 60 Hz screen mode and a work area, as a desktop does (`--refresh HZ`
# another rate; 0 leaves bare Xvfb, whose mode has no timings: the window's repaints are then
# paced at 100 Hz, which costs more at rest).
#
#   bench/app-cpu-share.sh [--runs N] [--perf DIR] [--threads] [--state-every MS] [--refresh HZ]
#                          [--rate HZ] [BUILD-DIR]  (default: 3 runs, 1000 ms, 60 Hz, 48000, build)
#
# --rate sets the JACK device's rate and the loud master's (the player feeds it at that rate).
#
# --perf DIR records each state of the first run with perf (perf record -g) into
# DIR/<state>.data (live-rest, live-programme, paused, auditioning);
# "perf report -i DIR/auditioning.data --no-children" shows the split.
# --threads prints, for every state of every run, each thread's own share and its context
# switches per second (a profile's split of a nearly idle process says more about its wake-ups
# than about where its time goes).
# The file is dropped with the test drag source, and the live-input chip and the transport
# chip are clicked at the bounds the window writes to its state file. The window writes that
# file once a second here (every 100 ms is the default), so that the figures hold little of
# the cost of writing it: a window nobody instruments writes none. `--state-every MS` sets
# another interval (100 measures the window as the tests drive it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

runs=3
perfDir=""
threads=""
uiStateIntervalMs=1000
refreshHz=60
deviceRate=48000
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --perf) perfDir=$2; shift 2 ;;
        --threads) threads=1; shift ;;
        --state-every) uiStateIntervalMs=$2; shift 2 ;;
        --refresh) refreshHz=$2; shift 2 ;;
        --rate) deviceRate=$2; shift 2 ;;
        -*) echo "unknown option $1"; exit 2 ;;
        *) break ;;
    esac
done
build=$(cd "${1:-$root/build}" && pwd)

if [ -z "${DISPLAY:-}" ]; then
    QUILLFEN_BENCH_OWN_DISPLAY=1 exec xvfb-run -a -s "-noreset -screen 0 1600x1000x24" "$0" --runs "$runs" ${perfDir:+--perf "$perfDir"} \
        ${threads:+--threads} --state-every "$uiStateIntervalMs" --refresh "$refreshHz" \
        --rate "$deviceRate" "$build"
fi

source "$root/bench/lib/application.sh"
# Only a display of our own is set up: a caller's reports its own refresh.
if [ -n "${QUILLFEN_BENCH_OWN_DISPLAY:-}" ] && [ "$refreshHz" != 0 ]; then
    report_refresh_rate "$refreshHz" > /dev/null
fi
player="$build/bench/quillfen-jack-play"
find_application "$build" "$player"
if [ -n "$perfDir" ] && ! command -v perf > /dev/null; then
    echo "perf is not installed: the states are measured without a profile."
    perfDir=""
fi
[ -n "$perfDir" ] && mkdir -p "$perfDir" && perfDir=$(cd "$perfDir" && pwd)

work=$(mktemp -d)
appPid=""
playerPid=""
stop_helpers() {
    if [ -n "$playerPid" ]; then
        kill "$playerPid" 2> /dev/null || true
        wait "$playerPid" 2> /dev/null || true
    fi
    playerPid=""
    stop_application
}
cleanup() {
    stop_helpers
    stop_jack_dummy
    rm -rf "$work"
}
source "$root/scripts/lib/jack-dummy.sh"
start_jack_dummy "quillfen-cpu-$$" "$deviceRate"
trap cleanup EXIT

# The loud master, as a file to drop and as raw frames for the player.
sox -V1 -n -r "$deviceRate" -c 2 -b 24 "$work/master.wav" synth 90 pinknoise norm 0 gain 9
sox -V1 "$work/master.wav" -t f32 -c 2 -r "$deviceRate" "$work/master.f32"

# One line per thread: id, name, context switches so far, nanoseconds on a CPU so far (the
# scheduler's own count: a thread's tick-sampled times in its stat drift from it).
thread_times() {
    local t
    for t in /proc/"$appPid"/task/*; do
        printf '%s %s %s %s\n' "${t##*/}" "$(tr ' ' _ < "$t/comm")" \
            "$(awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n }' "$t/status")" \
            "$(awk '{ print $1 }' "$t/schedstat")"
    done 2> /dev/null | sort
}

# Per cent of one core over ten seconds; with a file name, perf samples the same ten seconds.
# With --threads, each thread's share goes to $work/threads.txt.
cpu_share() {
    local ticks before after
    ticks=$(getconf CLK_TCK)
    [ -n "$threads" ] && thread_times > "$work/threads.before"
    before=$(awk '{ print $14 + $15 }' "/proc/$appPid/stat")
    if [ -n "${1:-}" ]; then
        perf record -q -g -p "$appPid" -o "$1" -- sleep 10 > /dev/null 2>&1
    else
        sleep 10
    fi
    after=$(awk '{ print $14 + $15 }' "/proc/$appPid/stat")
    if [ -n "$threads" ]; then
        thread_times > "$work/threads.after"
        join "$work/threads.before" "$work/threads.after" \
            | awk '{ s = ($7 - $4) / 1e8; w = ($6 - $3) / 10
                                   if (s >= 0.05 || w >= 1) printf "    %-7s %-16s %5.1f %%  %6.1f switches/s\n", $1, $2, s, w }' \
            | sort -k3 -rn > "$work/threads.txt"
    fi
    awk -v a="$after" -v b="$before" -v t="$ticks" 'BEGIN { printf "%.1f", (a - b) * 100 / (t * 10) }'
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

liveRest=(); liveProgramme=(); paused=(); playing=()

# The profile of a state, recorded in the first run only.
profile_of() {
    if [ -n "$perfDir" ] && [ "$run" = 1 ]; then
        echo "$perfDir/$1.data"
    fi
}

show_threads() {
    if [ -n "$threads" ]; then
        echo "run $run, $1, by thread:"
        cat "$work/threads.txt"
    fi
}

for run in $(seq "$runs"); do
    start_application "home-$run"

    wait_state "state/source" "live" 60
    sleep 3
    liveRest+=("$(cpu_share "$(profile_of live-rest)")")
    show_threads "live at rest"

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
    liveProgramme+=("$(cpu_share "$(profile_of live-programme)")")
    show_threads "live programme"
    kill "$playerPid"; wait "$playerPid" 2> /dev/null || true; playerPid=""
    click "statusBar.liveInputChip"
    wait_state "state/liveInputChipLit" "false" 20

    drop_file "$work/master.wav"
    wait_state "state/slots/0/phase" "ready" 180
    wait_state "state/source" "file" 20
    sleep 3
    paused+=("$(cpu_share "$(profile_of paused)")")
    show_threads "paused file"

    click "analysisSurface.transportButton"
    wait_state "state/playing" "true" 20
    sleep 1
    playing+=("$(cpu_share "$(profile_of auditioning)")")
    show_threads "auditioning"

    stop_helpers
    echo "run $run: live at rest ${liveRest[-1]} %, live programme ${liveProgramme[-1]} %, paused file ${paused[-1]} %, auditioning ${playing[-1]} %"
done

echo "CPU share of one core, median of $runs runs of 10 s: live at rest $(median "${liveRest[@]}") %," \
     "live input with programme $(median "${liveProgramme[@]}") %, paused file $(median "${paused[@]}") %," \
     "auditioning the loud master $(median "${playing[@]}") %"
[ -n "$perfDir" ] && echo "Profiles of the first run's states: perf report -i $perfDir/<state>.data --no-children"
exit 0
