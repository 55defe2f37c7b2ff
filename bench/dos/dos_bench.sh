#!/usr/bin/env bash
# The DOS programs in DOSBox: a whole run's time and lines a second with our service
# (LTVIDEO, the shared rasteriser) and with a plain Bresenham service of the same shape
# built the same way (LTBRES), at cycles=fixed 4000 (roughly an early 386) and at max;
# then the programs' sizes. Times are DOS's own, from the BIOS's timer ticks before
# and after LTRAIL, so they are what the emulated PC took; at max, LTRAIL runs
# MAX_RUNS times between the readings, for a tick's 55 ms to matter less. Prints a
# Markdown table; needs the dos preset's build (scripts/dos) in build/dos.
# Usage: bench/dos/dos_bench.sh [MAX_RUNS]   (default 20)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$root/build/dos
max_runs=${1:-20}
lines_per_run=4485  # 2,250 segments drawn and 2,235 erased
ticks_per_second=18.2065

measure() {  # SERVICE CYCLES RUNS -> "seconds_per_run wall_seconds"
  local service=$1 cycles=$2 runs=$3 drive started ended
  drive=$(mktemp -d)
  cp "$out/LTRAIL.COM" "$out/tests/LTTEST.COM" "$drive/"
  if [ "$service" = LTBRES ]; then cp "$out/bench/LTBRES.COM" "$drive/"; else cp "$out/LTVIDEO.COM" "$drive/"; fi
  {
    printf '@echo off\r\nLTTEST CLOCK 2027 1 2 1 0 0 NUL\r\n%s > NUL\r\nLTTEST TICKS T0.TXT\r\n' "$service"
    for _ in $(seq "$runs"); do printf 'LTRAIL\r\n'; done
    printf 'LTTEST TICKS T1.TXT\r\n'
  } >"$drive/RUN.BAT"
  cat >"$drive/dosbox.conf" <<CONF
[cpu]
cycles=$cycles
[mixer]
nosound=true
[autoexec]
@echo off
mount c "$drive" > NUL
c:
call RUN.BAT
exit
CONF
  mkdir -p "$drive/home"
  started=$(date +%s.%N)
  HOME="$drive/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    dosbox -conf "$drive/dosbox.conf" >/dev/null 2>&1
  ended=$(date +%s.%N)
  awk -v t0="$(cat "$drive/T0.TXT")" -v t1="$(cat "$drive/T1.TXT")" -v runs="$runs" \
    -v rate="$ticks_per_second" -v started="$started" -v ended="$ended" \
    'BEGIN { printf "%.3f %.2f\n", (t1 - t0) / rate / runs, ended - started }'
  rm -rf "$drive"
}

echo "| service | cycles | whole run (DOS's time) | lines a second | DOSBox process, wall |"
echo "|---|---|---|---|---|"
for cycles in "fixed 4000" max; do
  runs=1
  if [ "$cycles" = max ]; then runs=$max_runs; fi
  for service in LTVIDEO LTBRES; do
    read -r seconds wall < <(measure "$service" "$cycles" "$runs")
    name="LTVIDEO (shared rasteriser)"
    if [ "$service" = LTBRES ]; then name="LTBRES (plain Bresenham)"; fi
    lines=$(awk -v s="$seconds" -v n="$lines_per_run" 'BEGIN { if (s > 0) printf "%.0f", n / s; else print "-" }')
    echo "| $name | $cycles | ${seconds} s | $lines | ${wall} s for $runs run(s) |"
  done
done

resident() {  # the map's __resident_end: what DOS keeps, the PSP included
  printf '%d' "$(grep -o '0x[0-9a-f]* *__resident_end' "$1" | awk '{print $1}')"
}
echo
echo "| program | bytes |"
echo "|---|---|"
echo "| LTRAIL.COM, the file | $(stat -c %s "$out/LTRAIL.COM") |"
echo "| LTVIDEO.COM, the file | $(stat -c %s "$out/LTVIDEO.COM") |"
echo "| LTVIDEO, resident | $(resident "$out/src/dos/ltvideo.elf.map") |"
echo "| LTBRES, resident | $(resident "$out/bench/dos/ltbres.elf.map") |"
