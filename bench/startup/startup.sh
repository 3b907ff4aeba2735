#!/usr/bin/env bash
# Start-up benchmark. Run from the build directory under an X server (scripts/test's Xvfb, or
# `xvfb-run -a bash bench/startup.sh`). Each program starts RUNS times in a fresh working
# directory with fresh settings and an empty library; the medians are compared. The player talks to
# the session's sound server as it does for a user (connecting is part of its start); without one
# it falls back to its silent output at once. RUVO_AUDIO=null leaves the server out.
# Goals: ruvo maps its window within 1.5 x the bare window's time, and stays under 60 MiB resident.
set -euo pipefail
build=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-7}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

measure() { # title program
  local times=() rss=()
  for _ in $(seq "$runs"); do
    local work; work=$(mktemp -d)
    read -r t r < <(cd "$work" && XDG_CONFIG_HOME="$work/config" \
      "$build/bench/startup/bench_waitmapped" "$1" "$2")
    times+=("$t"); rss+=("$r")
    rm -rf "$work"
  done
  printf '%s\n' "${times[@]}" | median
  printf '%s\n' "${rss[@]}" | median
}

mapfile -t bare < <(measure barewindow "$build/bench/startup/bench_barewindow")
mapfile -t ruvo < <(measure Ruvo "$build/ruvo")

awk -v bt="${bare[0]}" -v br="${bare[1]}" -v rt="${ruvo[0]}" -v rr="${ruvo[1]}" 'BEGIN {
  printf "start-up to window mapped: bare %.1f ms, ruvo %.1f ms, ratio %.2f (goal <= 1.5)\n", bt, rt, rt / bt
  printf "resident memory after start: bare %.1f MiB, ruvo %.1f MiB, ratio %.2f (goal ruvo <= 60 MiB)\n", br / 1024, rr / 1024, rr / br
}'
