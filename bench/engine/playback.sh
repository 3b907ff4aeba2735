#!/usr/bin/env bash
# Playback benchmark. Run from the build directory: bash bench/playback.sh [seconds]
# Makes a 3-minute VBR MP3 (or SECONDS long), then plays it through the engine and through
# `mpg123 -o pulse`, comparing process CPU time per minute of audio. Uses the running sound server
# (PULSE_SERVER or the session's); without one it starts a private PulseAudio daemon with a null
# sink for the run and stops it by its PID afterwards.
set -euo pipefail
build=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

if ! pactl info >/dev/null 2>&1; then
  export XDG_RUNTIME_DIR="$work/xdg"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/native"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=file:"$work/pulse.log" \
    --load="module-native-protocol-unix socket=$XDG_RUNTIME_DIR/native auth-anonymous=1" \
    --load="module-null-sink sink_name=bench_sink" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
fi

# Music-like content: a sweep over pink noise, so the encoder spends bits as on a real song.
sox -n -r 44100 -c 2 -b 16 "$work/song.wav" synth "$seconds" pinknoise vol 0.2 synth "$seconds" sine mix 100-8000
lame --quiet -V 2 "$work/song.wav" "$work/song.mp3"
"$build/bench/engine/bench_playback" "$work/song.mp3"
