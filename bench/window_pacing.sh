#!/bin/bash
# The frame cap, measured from outside: the windowed game in real time for S seconds, stage 5 with a
# crew of twelve, under Xvfb with Mesa's software GL (which has no vsync, so only the cap paces it),
# capped (the default, 60) and uncapped (BRICK_FPS_CAP=0), run after run in turns. Prints each run's
# line and the spread: frames a second, the median and 99th percentile time between shown frames, and
# the process CPU per second of play (every thread, the rasteriser's too).
#   bench/window_pacing.sh [BUILD_DIR] [RUNS] [SECONDS]   (default build-release, 3 runs, 20 s)
# LP_NUM_THREADS (default 4) sets the rasteriser's threads.
set -euo pipefail
build=${1:-build-release}
runs=${2:-3}
seconds=${3:-20}
exe="$build/app/brickcrew"
[ -x "$exe" ] || { echo "no $exe: build the brickcrew target first" >&2; exit 1; }
export LP_NUM_THREADS=${LP_NUM_THREADS:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s' '{"sellIndex":5,"brickPointIndex":5671,"worker":2,"worker2":4,"worker25":2,"worker3":2,"worker4":2,"tapIndex":10}' > "$work/save.txt"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $LP_NUM_THREADS rasteriser threads, $seconds s a run"
for i in $(seq "$runs"); do
  for cap in 60 0; do
    d="$work/data_${cap}_$i"
    mkdir -p "$d"
    cp "$work/save.txt" "$d/GameData.txt"
    BRICK_FPS_CAP=$cap xvfb-run -a -s "-screen 0 720x1280x24" "$exe" --seconds "$seconds" --data-dir "$d" \
      2>/dev/null | grep '^{' | tail -1 | sed "s/^/cap$cap /"
  done
done | tee "$work/all.txt"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$work/all.txt" <<'PY'
import json, sys
rows = {}
for line in open(sys.argv[1]):
    tag, _, js = line.partition(' ')
    rows.setdefault(tag, []).append(json.loads(js))
def spread(tag, key):
    v = sorted(r[key] for r in rows.get(tag, []))
    return f'{v[0]:7.2f} {v[len(v) // 2]:7.2f} {v[-1]:7.2f}' if v else '   -'
print('                 capped (min mid max)      uncapped (min mid max)')
for key in ['fps', 'medianMs', 'p99Ms', 'cpuPerSecond']:
    print(f'{key:14} {spread("cap60", key)}   {spread("cap0", key)}')
capped = sorted(r['cpuPerSecond'] for r in rows.get('cap60', []))
free = sorted(r['cpuPerSecond'] for r in rows.get('cap0', []))
fps = [r['fps'] for r in rows.get('cap60', [])]
if capped and free:
    ratio = capped[len(capped) // 2] / free[len(free) // 2]
    ok = ratio <= 0.5 and all(abs(f - 60) <= 1 for f in fps)
    print(f'CPU capped / uncapped (medians): {ratio:.2f}; capped fps within 60 +/- 1 in every run: '
          f'{all(abs(f - 60) <= 1 for f in fps)} -> {"PASS" if ok else "FAIL"}')
PY
