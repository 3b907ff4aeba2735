#!/usr/bin/env bash
# Start-up benchmark. Run from the build directory under an X server (scripts/test's Xvfb, or
# `xvfb-run -a bash bench/startup.sh`). Each program starts RUNS times in a fresh working
# directory with fresh settings and an empty library; the medians are compared. The player talks to
# the session's sound server as it does for a user (connecting is part of its start); without one
# it falls back to its silent output at once. RUVO_AUDIO=null leaves the server out.
# Goals: ruvo maps its window within 1.5 x the bare window's time, and stays under 60 MiB resident.
# For reference, a window with one menu and one label is timed too: what any window with text pays
# on this machine.
set -euo pipefail
build=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-7}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

run() { # title program -> "<ms> <KiB>"
  local work; work=$(mktemp -d)
  (cd "$work" && XDG_CONFIG_HOME="$work/config" "$build/bench/startup/bench_waitmapped" "$1" "$2")
  rm -rf "$work"
}

# The programs take turns, so a change in the machine's load while the benchmark runs weighs on
# all alike.
bare_times=() bare_rss=() ruvo_times=() ruvo_rss=() text_times=()
for _ in $(seq "$runs"); do
  read -r t r < <(run barewindow "$build/bench/startup/bench_barewindow")
  bare_times+=("$t") bare_rss+=("$r")
  read -r t r < <(run Ruvo "$build/ruvo")
  ruvo_times+=("$t") ruvo_rss+=("$r")
  read -r t _ < <(run textwindow "$build/bench/startup/bench_textwindow")
  text_times+=("$t")
done
text=$(printf '%s\n' "${text_times[@]}" | median)
bare=("$(printf '%s\n' "${bare_times[@]}" | median)" "$(printf '%s\n' "${bare_rss[@]}" | median)")
ruvo=("$(printf '%s\n' "${ruvo_times[@]}" | median)" "$(printf '%s\n' "${ruvo_rss[@]}" | median)")

awk -v bt="${bare[0]}" -v br="${bare[1]}" -v rt="${ruvo[0]}" -v rr="${ruvo[1]}" -v tt="$text" 'BEGIN {
  printf "start-up to window mapped: bare %.1f ms, ruvo %.1f ms, ratio %.2f (goal <= 1.5)\n", bt, rt, rt / bt
  printf "  for reference, a window with a menu and a label: %.1f ms, %.2f x bare; ruvo is %.2f x it\n", tt, tt / bt, rt / tt
  printf "resident memory after start: bare %.1f MiB, ruvo %.1f MiB, ratio %.2f (goal ruvo <= 60 MiB)\n", br / 1024, rr / 1024, rr / br
}'
