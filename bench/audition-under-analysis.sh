#!/usr/bin/env bash
# Measures whether background work disturbs audition: with a file auditioned from slot A and
# a long file analysed in slot B (a full pass, as every slot load runs), it counts over one
# minute the xruns the JACK dummy server logs and the ticks of the window.
#
#   bench/audition-under-analysis.sh [--seconds N] [--minutes M] [--batch K] [--realtime]
#                                    [--application FILE] [BUILD-DIR]
#
# The auditioned file is five minutes of pink noise; the analysed one is M minutes (default
# 60, long enough that the pass outlasts the measured minute on eight cores) of the same
# kind, made with sox. The application starts afresh on a JACK dummy server of its own
# (48 kHz, 512-frame periods) and, without a display, under Xvfb; the files are dropped with
# the test drag source (the long one on the full slot A, then LOAD INTO on the card that
# asks) and slot A's segment is clicked, which starts its audition, at the bounds the window
# writes to its state file.
#
# Figures, over the measured N seconds (default 60):
#   xruns          lines "XRun" the server logged: a client not finished within its period
#                  ("was not finished") or the server's own cycle late ("Process XRun")
#   ticks          the editor's tick count (a 33 ms timer) per second, and the longest time
#                  the count stood still as seen in the state file (written every 100 ms)
#   analysis       whether slot B was still analysing at the end, or when its pass ended;
#                  the xruns are then also split into those while it analysed and those of
#                  audition alone afterwards, under the same load from the rest of the machine
#   scheduling     the scheduling class and nice value of the application's threads by name
# --batch K scans instead a folder of K names for the long file (hard links: no more disk)
# with Batch QC, dropped on the window once audition runs, so that the background work can
# outlast the measured span however fast the machine analyses: the figures then count the
# scan where they count slot B's pass.
# --realtime runs the dummy server with real-time scheduling, as an audio server on a user's
# machine runs, which gives the application's audio callback real-time priority too; without
# it, every thread of the server and of the application competes at the usual priority.
# --application runs another build of the application (an older one, for comparison) with
# this build's drag source.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

seconds=60
minutes=60
batch=0
realtime=""
application=""
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds=$2; shift 2 ;;
        --minutes) minutes=$2; shift 2 ;;
        --batch) batch=$2; shift 2 ;;
        --realtime) realtime=1; shift ;;
        --application) application=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
        -*) echo "unknown option $1"; exit 2 ;;
        *) break ;;
    esac
done
build=$(cd "${1:-$root/build}" && pwd)

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" --seconds "$seconds" --minutes "$minutes" \
         --batch "$batch" ${realtime:+--realtime} \
         ${application:+--application "$application"} "$build"
fi

source "$root/bench/lib/application.sh"
find_application "$build"

work=$(mktemp -d)
appPid=""
cleanup() {
    stop_application
    stop_jack_dummy
    rm -rf "$work"
}
source "$root/scripts/lib/jack-dummy.sh"
server="quillfen-audition-$$"
JACK_DUMMY_REALTIME=$realtime start_jack_dummy "$server"
trap cleanup EXIT
jackLog="${TMPDIR:-/tmp}/jackd-$server.log"

# The auditioned file, and the long one: five-minute pieces of pink noise, the long file
# being one piece repeated.
sox -V1 -n -r 48000 -c 2 -b 24 "$work/audition.wav" synth 300 pinknoise norm -3
sox -V1 -n -r 48000 -c 2 -b 16 "$work/piece.wav" synth 300 pinknoise norm -1
pieces=$(( (minutes + 4) / 5 ))
sox -V1 "$work/piece.wav" "$work/long.wav" repeat $((pieces - 1))
rm -f "$work/piece.wav"

start_application "home"
wait_state "state/source" "live" 60

drop_file "$work/audition.wav"
wait_state "state/slots/0/phase" "ready" 180
wait_state "state/source" "file" 20

if [ "$batch" -gt 0 ]; then
    # A click on a slot's segment selects it and starts its audition; then the folder goes to
    # Batch QC.
    click "analysisSurface.slotSelector.1"
    wait_state "state/currentSession" "0" 20
    wait_state "state/playing" "true" 20
    mkdir "$work/folder"
    for k in $(seq "$batch"); do
        ln "$work/long.wav" "$work/folder/long-$k.wav"
    done
    drop_file "$work/folder"
    wait_state "state/batch/scanning" "true" 30
else
    # Dropped on the full slot A, the long file is loaded into slot B from the card that asks.
    drop_file "$work/long.wav"
    click_card_button "LOAD INTO"
    wait_state "state/slots/1/phase" "analysing" 30

    # A click on a slot's segment selects it and starts its audition.
    click "analysisSurface.slotSelector.1"
    wait_state "state/currentSession" "0" 20
    wait_state "state/playing" "true" 20
fi

# One watcher for the whole span: the tick count and when it last moved, the slot's phase,
# the server's xrun lines at the start, when the pass ends and at the end and, half-way, the
# scheduling of the application's threads (/proc/PID/task/TID/stat:
# field 19 the nice value, field 41 the policy).
python3 - "$state" "$seconds" "$appPid" "$jackLog" "$batch" << 'EOF'
import collections, json, os, sys, time

statePath, span, pid, jackLog = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4]
scanning = int(sys.argv[5]) > 0
work = "the Batch QC scan" if scanning else "slot B"

def analysing(s):
    """Whether the background work still runs."""
    if scanning:
        return bool(s.get("batch", {}).get("scanning"))
    return s["slots"][1]["phase"] == "analysing"
policies = {0: "normal", 1: "fifo", 2: "round-robin", 3: "batch", 5: "idle"}

def read():
    try:
        with open(statePath) as f:
            return json.load(f)["state"]
    except Exception:
        return None

def threads():
    counts = collections.Counter()
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                text = f.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text[text.rindex(")") + 2:].split()
        # fields[0] is field 3 of the file
        nice, policy = int(fields[16]), int(fields[38])
        counts[(name, policies.get(policy, str(policy)), nice)] += 1
    return counts

def xruns():
    """The server's xrun lines so far: clients late, and its own cycle late."""
    with open(jackLog, errors="replace") as f:
        text = f.read()
    return text.count("was not finished"), text.count("JackTimedDriver::Process XRun")

start = time.monotonic()
xrunsAtStart = xruns()
xrunsAtAnalysisEnd = None
first = read()
ticks = lastTicks = first["ticks"]
lastMove = start
longestStill = 0.0
analysisEnded = None
stoppedPlaying = None
scheduling = None
while True:
    now = time.monotonic()
    if now - start >= span:
        break
    s = read()
    if s is not None:
        if s["ticks"] != lastTicks:
            longestStill = max(longestStill, now - lastMove)
            lastTicks, lastMove = s["ticks"], now
        if analysisEnded is None and not analysing(s):
            analysisEnded = (now - start, "ended" if scanning else s["slots"][1]["phase"])
            xrunsAtAnalysisEnd = xruns()
        if stoppedPlaying is None and not s["playing"]:
            stoppedPlaying = now - start
    if scheduling is None and now - start >= span / 2:
        scheduling = threads()
    time.sleep(0.05)
end = time.monotonic()
longestStill = max(longestStill, end - lastMove)

print(f"ticks: {(lastTicks - ticks) / (end - start):.1f} per second over {end - start:.0f} s "
      f"({lastTicks - ticks} ticks), the count stood still for {longestStill * 1000:.0f} ms at most")
xrunsAtEnd = xruns()
def share(a, b, seconds):
    late, cycle = b[0] - a[0], b[1] - a[1]
    return (f"{late + cycle} xruns in {seconds:.1f} s ({late} a client not finished in its period, "
            f"{cycle} the server's cycle late)")
if analysisEnded is None:
    print(f"analysis: {work} ran throughout")
    print("while analysing: " + share(xrunsAtStart, xrunsAtEnd, end - start))
else:
    print(f"analysis: {work} ended after {analysisEnded[0]:.1f} s ({analysisEnded[1]})")
    print("while analysing: " + share(xrunsAtStart, xrunsAtAnalysisEnd, analysisEnded[0]))
    print("after the pass, audition alone: " + share(xrunsAtAnalysisEnd, xrunsAtEnd, end - start - analysisEnded[0]))
print("audition: playing throughout" if stoppedPlaying is None
      else f"audition: stopped after {stoppedPlaying:.1f} s")
print("scheduling half-way (threads by name, class, nice):")
for (name, policy, nice), count in sorted((scheduling or {}).items()):
    print(f"    {count:2d} x {name:<16} {policy:<12} nice {nice}")
EOF

exit 0
