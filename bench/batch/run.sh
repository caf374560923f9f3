#!/usr/bin/env bash
# Batch benchmark of the real pelko-e2e binary against the local emulator.
#
# 1. Throughput: `extract -f json -o out.json` over 300 small files, every request answered after 50 ms,
#    30 free document slots. The ideal wall time is one listing (50 ms), one token request
#    (50 ms) and ceil(300/30) rounds of upload, extract and delete (3 x 50 ms each): 1600 ms.
#    Prints the median of the runs, its ratio to the ideal (goal <= 1.15), the token requests
#    (goal 1) and the connections the emulator accepted (goal <= 30).
# 2. Memory: `read -m` over 60 files of 5 MB (binary, so each text result is one short line) with
#    no latency: peak resident set size from /usr/bin/time -v (goal <= 1.3 x 150 MB + 30 MB).
#    This one runs pelko itself, built against the emulator, because 30 uploads of 5 MB at once
#    can outlast the 3 s exchange limit of pelko-e2e on a busy machine.
#
# Usage: bash bench/batch/run.sh [build-dir] [runs]      (defaults: build-bench, 5 runs)
# Configures the build directory so that its pelko talks to the emulator on PELKO_E2E_PORT
# (give it a build directory of its own, never one whose pelko is meant for the real service),
# then builds pelko, pelko-e2e and pelko-emulator. Do not run it while the end-to-end tests run:
# they use the same port.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath -m "${1:-build-bench}")
runs=${2:-5}
cmake -S . -B "$build" -G Ninja >/dev/null
port=$(sed -n 's/^PELKO_E2E_PORT:STRING=//p' "$build/CMakeCache.txt")
cmake -S . -B "$build" -DPELKO_API_URL="http://127.0.0.1:$port" >/dev/null
cmake --build "$build" -j2 --target pelko pelko-e2e pelko-emulator >/dev/null
pelko=$build/pelko-e2e
control=http://127.0.0.1:$port/_control

work=$(mktemp -d)
emulator_pid=
stop_emulator() {
  if [ -n "$emulator_pid" ]; then
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
    emulator_pid=
  fi
}
trap 'stop_emulator; rm -rf "$work"' EXIT

start_emulator() {  # extra emulator flags
  "$build/emulator/pelko-emulator" --port "$port" "$@" >"$work/emulator.out" 2>&1 &
  emulator_pid=$!
  for _ in $(seq 100); do
    grep -q '^listening on' "$work/emulator.out" && return 0
    kill -0 "$emulator_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/emulator.out" >&2
  echo "the emulator did not start on port $port" >&2
  exit 1
}

export HOME=$work/home
mkdir -p "$HOME"
creds=(--client-id test-id --client-secret test-secret)

# --- 1. Throughput ------------------------------------------------------------------------------
mkdir -p "$work/small"
for i in $(seq -w 1 300); do
  printf 'INVOICE\nInvoice Number: INV-%s\nTotal Amount: %s.00\n' "$i" "$i" >"$work/small/f$i.txt"
done
start_emulator --latency-ms 50
ideal_ms=$((50 + 50 + (300 + 29) / 30 * 3 * 50))
times=()
for r in $(seq "$runs"); do
  curl -fsS -X POST -d '{"keep_credentials": true}' "$control/reset" >/dev/null
  start=$(date +%s%N)
  (cd "$work/small" && "$pelko" "${creds[@]}" extract -f json -o "$work/out.json" invoices '*.txt')
  end=$(date +%s%N)
  times+=($(((end - start) / 1000000)))
  counters=$(curl -fsS "$control/counters")
  held=$(jq .documents_held <<<"$counters")
  [ "$held" -eq 0 ] || { echo "run $r left $held documents behind" >&2; exit 1; }
done
[ "$(jq length "$work/out.json")" -eq 300 ] || { echo "out.json lacks results" >&2; exit 1; }
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
echo "extract -f json -o out.json, 300 files, 50 ms per request, 30 slots ($runs runs)"
echo "  wall times (ms):      ${times[*]}"
echo "  median / ideal:       $median ms / $ideal_ms ms = $(awk "BEGIN{printf \"%.3f\", $median/$ideal_ms}")"
echo "  token requests:       $(jq .token_requests <<<"$counters")   (last run)"
echo "  service connections: $(jq .service_connections <<<"$counters")   (last run)"
echo "  most documents held:  $(jq .documents_held_max <<<"$counters")"
stop_emulator

# --- 2. Memory ----------------------------------------------------------------------------------
mkdir -p "$work/large"
head -c $((5 * 1024 * 1024)) /dev/urandom >"$work/large/f01.bin"
for i in $(seq -w 2 60); do cp "$work/large/f01.bin" "$work/large/f$i.bin"; done
start_emulator
/usr/bin/time -v -o "$work/time.txt" "$build/pelko" "${creds[@]}" read -m "$work/large/*.bin"
rss_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
outputs=$(find "$work/large" -name '*.ocr.txt' | wc -l)
[ "$outputs" -eq 60 ] || { echo "read -m wrote $outputs of 60 outputs" >&2; exit 1; }
echo "read -m, 60 files of 5 MB"
echo "  peak RSS:             $((rss_kb / 1024)) MB   (goal <= $((13 * 150 / 10 + 30)) MB)"
echo "  wall time:            $(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")"
