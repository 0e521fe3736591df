#!/usr/bin/env bash
# Benchmark of the whole door run, run by hand: "jolto L" on a full sample base (32,767
# messages) for a caller who takes every area with MaxMsgs 2000, against the archiver alone
# packing the same files, and the peak memory of the run.
# Usage: bench/door_bench.sh [bin directory, default build/bin] [runs, default 5]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=$(cd "${1:-$ROOT/build/bin}" && pwd)
RUNS=${2:-5}
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT

eval "$("$BIN/jolto-mkbbs" "$SCRATCH/c" --messages 32767 2>/dev/null)"
MSGBASE="$SCRATCH/c/RA/MSGBASE"
START="$SCRATCH/start"
mkdir -p "$START"

# The demo caller is the first door user: every area (bytes 43..67) and MaxMsgs 2000 (72..73).
printf '\xff%.0s' $(seq 25) | dd of="$MSGBASE/Users.Jol" bs=1 seek=43 conv=notrunc status=none
printf '\xd0\x07' | dd of="$MSGBASE/Users.Jol" bs=1 seek=72 conv=notrunc status=none
cp "$MSGBASE/LastRead.Bbs" "$SCRATCH/LastRead.Bbs"

now() { date +%s.%N; }
best() { sort -g | head -1; }

door_times=()
door_peaks=()
for _ in $(seq "$RUNS"); do
  cp "$SCRATCH/LastRead.Bbs" "$MSGBASE/LastRead.Bbs"
  rm -f "$START"/*.QWK
  t0=$(now)
  (cd "$START" && /usr/bin/time -f "%M" -o "$SCRATCH/time.out" "$BIN/jolto" L John Smith >/dev/null)
  t1=$(now)
  door_times+=("$(echo "$t1 - $t0" | bc -l)")
  door_peaks+=("$(cat "$SCRATCH/time.out")")
done
PACKET=$(ls "$START"/*.QWK)
mkdir -p "$SCRATCH/files"
(cd "$SCRATCH/files" && unzip -q "$PACKET")
messages=$(ls -l "$SCRATCH/files/MESSAGES.DAT" | awk '{print $5}')

zip_times=()
zip_peaks=()
for _ in $(seq "$RUNS"); do
  rm -rf "$SCRATCH/work" && cp -r "$SCRATCH/files" "$SCRATCH/work"
  files=$(cd "$SCRATCH/work" && ls)
  t0=$(now)
  # As the door runs it: the child in the work directory, every file moved into the packet.
  (cd "$SCRATCH/work" && /usr/bin/time -f "%M" -o "$SCRATCH/time.out" \
    zip -j -m "$START/ALONE.QWK" $files >/dev/null)
  t1=$(now)
  zip_times+=("$(echo "$t1 - $t0" | bc -l)")
  zip_peaks+=("$(cat "$SCRATCH/time.out")")
done

door_best=$(printf '%s\n' "${door_times[@]}" | best)
zip_best=$(printf '%s\n' "${zip_times[@]}" | best)
door_peak=$(printf '%s\n' "${door_peaks[@]}" | sort -g | tail -1)
zip_peak=$(printf '%s\n' "${zip_peaks[@]}" | sort -g | tail -1)
exported=$(grep -c . <<<"$(ls "$SCRATCH/files")")
echo "packet: $(stat -c %s "$PACKET") bytes, MESSAGES.DAT $messages bytes, $exported files"
printf 'whole jolto L run: %.3f s (best of %d)\n' "$door_best" "$RUNS"
printf 'zip alone, same files: %.3f s (best of %d)\n' "$zip_best" "$RUNS"
printf 'ratio: %.2f (goal at most 1.2)\n' "$(echo "$door_best / $zip_best" | bc -l)"
# With no reply packet in the start directory the upload step says so and pauses 500 ms.
printf 'without the 0.5 s pause after "HARBOR.REP Not Found": %.3f s, ratio %.2f\n' \
  "$(echo "$door_best - 0.5" | bc -l)" "$(echo "($door_best - 0.5) / $zip_best" | bc -l)"
echo "peak resident memory of the run (door or its archiver, whichever is larger): $door_peak KB"
echo "peak resident memory of zip alone: $zip_peak KB (goal: the door under 16384 KB)"
