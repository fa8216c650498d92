#!/usr/bin/env bash
# Measures the CPU time the GTK demo window uses while nothing changes on its screen: starts
# orvex-gtkdemo (under Xvfb when there is no display), waits for its first frame and a settling
# pause, then reads the process's user + system time from /proc/<pid>/stat before and after an idle
# interval.
#
#   bench/render/idle-cpu.sh [path/to/orvex-gtkdemo] [seconds]
set -euo pipefail

demo=${1:-build/bench/tools/gtkdemo/orvex-gtkdemo}
seconds=${2:-10}
settle=2

if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$demo" "$seconds"
fi
if [[ ! -x "$demo" ]]; then
  echo "idle-cpu: no demo program at $demo (build the target orvex-gtkdemo)" >&2
  exit 1
fi

export NO_AT_BRIDGE=1 GTK_A11Y=none
fifo=$(mktemp -u)
mkfifo "$fifo"
exec 3<>"$fifo"
rm "$fifo"
"$demo" --scale 2 <&3 > >(cat > /tmp/idle-cpu-demo.$$.log) &
pid=$!
trap 'echo quit >&3; wait $pid 2>/dev/null || true; rm -f /tmp/idle-cpu-demo.$$.log' EXIT

for _ in $(seq 100); do
  grep -q '^ready' /tmp/idle-cpu-demo.$$.log 2>/dev/null && break
  sleep 0.1
done
sleep "$settle"

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
used=$((after - before))
awk -v t="$used" -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "idle CPU over %d s: %d ticks (%.3f s, %.2f%% of one core)\n", s, t, t / hz, 100 * t / hz / s }'
