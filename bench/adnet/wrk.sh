#!/usr/bin/env bash
# Ad answers per second from one client over one keep-alive connection, measured with wrk.
#   bench/adnet/wrk.sh [path/to/orvex-adnet] [seconds]
set -euo pipefail
binary=${1:-build/bench/tools/adnet/orvex-adnet}
seconds=${2:-10}
command -v wrk >/dev/null || { echo "wrk.sh: wrk is not installed (scripts/setup installs it)" >&2; exit 1; }
[[ -x "$binary" ]] || { echo "wrk.sh: no orvex-adnet at $binary (build the bench preset first)" >&2; exit 1; }

out=$(mktemp)
"$binary" --port 0 >"$out" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 100); do grep -q listening "$out" && break; sleep 0.05; done
base=$(sed -n 's/^listening on //p' "$out")
[[ -n "$base" ]] || { echo "wrk.sh: orvex-adnet did not start" >&2; exit 1; }

query="s=a14a2b3c4d5e6f7&f=jsonp&v=99716146-zRJG-1681ck919digou67&ex=1&client_sdk=1&ad_type=bar&l=en"
wrk -t1 -c1 -d"${seconds}s" -H "X-ORVEX-ISU: 5f0c1b2d9e8a7c6b5d4e3f2a1b0c9d8e7f6a5b4c" "$base/ad_source.php?$query"
