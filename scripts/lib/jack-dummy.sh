# Sourced by scripts/run and scripts/test: starts a JACK server with the dummy backend
# (a real audio device for JUCE's JACK device type, with no sound card), named so that
# it never disturbs another server, and stops it when the calling script exits. It runs
# without real-time scheduling unless JACK_DUMMY_REALTIME is set (a benchmark's choice).
start_jack_dummy() {
    local name=$1 rate=${2:-48000}
    export JACK_DEFAULT_SERVER=$name
    export JACK_NO_AUDIO_RESERVATION=1
    local scheduling=--no-realtime
    [ -n "${JACK_DUMMY_REALTIME:-}" ] && scheduling=--realtime
    jackd -n "$name" "$scheduling" -d dummy -r "$rate" -p 512 > "${TMPDIR:-/tmp}/jackd-$name.log" 2>&1 &
    JACK_DUMMY_PID=$!
    trap 'stop_jack_dummy' EXIT
    if ! timeout 10 jack_wait -w -s "$name" > /dev/null 2>&1; then
        echo "The JACK dummy server did not start:"; cat "${TMPDIR:-/tmp}/jackd-$name.log"
        return 1
    fi
}

stop_jack_dummy() {
    if [ -n "${JACK_DUMMY_PID:-}" ]; then
        kill "$JACK_DUMMY_PID" 2> /dev/null || true
        wait "$JACK_DUMMY_PID" 2> /dev/null || true
        JACK_DUMMY_PID=""
    fi
}
