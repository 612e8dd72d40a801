# Sourced by the bench scripts that drive the built application on a display (Xvfb when
# there is none): finds its programs in a build, starts it in a home of its own on the
# caller's JACK server, and reads and clicks what its window writes to the state file
# (QUILLFEN_UI_STATE). The caller sets `work`, a scratch folder, before starting it.

# find_application BUILD-DIR [PROGRAM...]: sets `application` (unless already set) and
# `dragSource`, the test drag source; exits unless they and every named program exist.
find_application() {
    local build=$1
    shift
    if [ -z "${application:-}" ]; then
        application="$build/Quillfen_artefacts/Release/Standalone/Quillfen"
        [ -x "$application" ] || application=$(find "$build" -path '*Standalone/Quillfen' -type f -perm -u+x | head -n 1)
    fi
    dragSource="$build/quillfen_xdnd_source"
    for program in "$application" "$dragSource" "$@"; do
        [ -x "$program" ] || { echo "Build the application, quillfen_xdnd_source $* in $build first."; exit 1; }
    done
}

# report_refresh_rate HZ: makes the display (an Xvfb started with -noreset, so that what
# this sets outlives the clients that set it) describe itself as a desktop's does: a screen
# mode with real timings at HZ, and a work area on the root window. Bare Xvfb reports a mode
# without timings and no work area, and the framework then paces its repaints at 100 Hz
# instead of at the display's refresh.
report_refresh_rate() {
    local hz=$1 width height hTotal vTotal clock
    read -r width height < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
    hTotal=$((width + 536)); vTotal=$((height + 38))
    clock=$(awk -v h="$hTotal" -v v="$vTotal" -v f="$hz" 'BEGIN { printf "%.3f", h * v * f / 1e6 }')
    xrandr --newmode "desktop_$hz" "$clock" "$width" $((width + 100)) $((width + 268)) "$hTotal" \
        "$height" $((height + 3)) $((height + 9)) "$vTotal" -hsync +vsync
    xrandr --addmode screen "desktop_$hz"
    xrandr --output screen --mode "desktop_$hz"
    xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, $width, $height"
}

# start_application NAME: starts the application in the home $work/NAME (created afresh,
# with no stored state but the JACK device with its input preferred, no update check
# leaving the machine and no browser); sets appPid, `state` (its state file) and `appLog`.
# With `uiStateIntervalMs` set, the window writes its state file at most that often (100 ms
# otherwise); with `deviceRate` set, the device opens at that rate (48000 otherwise).
start_application() {
    local home="$work/$1"
    mkdir -p "$home/bin" "$home/.config/Quillfen"
    printf '#!/bin/sh\nexit 0\n' > "$home/bin/xdg-open"
    chmod +x "$home/bin/xdg-open"
    cat > "$home/.config/Quillfen/Quillfen.settings" << SETTINGS
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""
                 audioDeviceRate="${deviceRate:-48000}.0" audioDeviceBufferSize="512" audioDeviceInChans="0"
                 audioDeviceOutChans="11"/>
  </VALUE>
  <VALUE name="preferredLiveInputDevice" val="system"/>
</PROPERTIES>
SETTINGS
    state="$home/ui-state.json"
    appLog="$home/app.log"
    rm -f "$state"

    HOME="$home" PATH="$home/bin:$PATH" QUILLFEN_UI_STATE="$state" \
    QUILLFEN_UI_STATE_INTERVAL_MS="${uiStateIntervalMs:-100}" \
    QUILLFEN_UPDATE_FEED_URL="http://127.0.0.1:9/feed.json" "$application" > "$appLog" 2>&1 &
    appPid=$!
}

# stop_application: ends the application started last, if it runs.
stop_application() {
    if [ -n "${appPid:-}" ]; then
        kill "$appPid" 2> /dev/null || true
        wait "$appPid" 2> /dev/null || true
        appPid=""
    fi
}

# read_state PATH: prints the value at a path of the state file ("state/playing"), or
# nothing. Slashes part the path because the names of the bounds hold dots.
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

# wait_state PATH EXPECTED SECONDS: waits until the value at PATH is EXPECTED, or exits.
wait_state() {
    local path=$1 expected=$2 seconds=$3
    for _ in $(seq $((seconds * 10))); do
        [ "$(read_state "$path")" = "$expected" ] && return 0
        sleep 0.1
    done
    echo "The window's $path did not become $expected within $seconds s."; cat "$appLog"; exit 1
}

# centre_of NAME: the screen point at the centre of the bounds the window wrote for NAME.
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

# click NAME: clicks the centre of NAME's bounds.
click() {
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(centre_of "$1") click 1
}

# drop_file FILE: drops FILE on the editor with the drag source, as a file manager would.
drop_file() {
    local window editor x y
    window=$(xdotool search --sync --pid "$appPid" --name '^Quillfen$' | head -n 1)
    editor=$(read_state "editor")
    read -r x y < <(python3 -c "import json; b=json.loads('$editor'); print(b[0]+300, b[1]+300)")
    "$dragSource" "$window" "$x" "$y" drop "$1" > /dev/null
}

# click_card_button TEXT: clicks the first button of a card shown in the window whose text
# begins with TEXT ("LOAD INTO"), or exits.
click_card_button() {
    local point=""
    for _ in $(seq 50); do
        point=$(python3 - "$state" "$1" << 'EOF'
import json, sys
try:
    for card in json.load(open(sys.argv[1]))["state"]["overlays"]:
        for text, b in zip(card["buttons"], card["buttonBounds"]):
            if text.startswith(sys.argv[2]):
                print(b[0] + b[2] // 2, b[1] + b[3] // 2)
                sys.exit(0)
except Exception:
    pass
EOF
)
        [ -n "$point" ] && break
        sleep 0.1
    done
    [ -n "$point" ] || { echo "No card of the window shows a button $1." >&2; exit 1; }
    # shellcheck disable=SC2086
    xdotool mousemove --sync $point click 1
}
