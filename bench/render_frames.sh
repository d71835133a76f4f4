#!/bin/bash
# Frame time, peak memory and start-up of the windowed game under software GL with two rasteriser
# threads: the finished stage-5 building, and two levels in progress with a crew of twelve laying, where
# settled bricks keep joining the building and the kept picture is redrawn about once a second. Prints
# one line per run, then the spread.
#   bench/render_frames.sh [BUILD_DIR] [RUNS]      (default build-release, as ./run builds it; 3 runs)
# BRICK_BENCH_SETUPS="stage4 stage5" measures only those (default: crew bricks stage4 stage5).
# BRICK_SCENE_SCALE=1 in the environment draws the scene at full size, BRICK_ANTIALIAS=0 leaves its edges
# hard, BRICK_AA_STRIPS=1 draws the anti-aliased picture whole, for a before/after. "straight" is the share
# of the timed frames drawn without the kept picture (all that stands still drawn again: the camera
# changing frame after frame).
set -euo pipefail
build=${1:-build-release}
runs=${2:-3}
exe="$build/app/brickcrew"
[ -x "$exe" ] || { echo "no $exe: build the brickcrew target first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# crew: the last brick is laid in the first second, then the finished model stands with the crew idle;
# bricks: the same building as 5671 laid bricks, nobody working.
printf '%s' '{"sellIndex":5,"brickPointIndex":5671,"worker":2,"worker2":4,"worker25":2,"worker3":2,"worker4":2}' > "$work/crew.txt"
printf '%s' '{"sellIndex":5,"brickPointIndex":5671,"worker":0,"worker2":0,"worker25":0,"worker3":0,"worker4":0}' > "$work/bricks.txt"
# stage4, stage5: levels in progress (2,000 of 4,093 and 3,000 of 5,672 bricks laid), twelve at work.
printf '%s' '{"sellIndex":4,"brickPointIndex":2000,"worker":2,"worker2":4,"worker25":2,"worker3":2,"worker4":2}' > "$work/stage4.txt"
printf '%s' '{"sellIndex":5,"brickPointIndex":3000,"worker":2,"worker2":4,"worker25":2,"worker3":2,"worker4":2}' > "$work/stage5.txt"
seconds=10
for setup in ${BRICK_BENCH_SETUPS:-crew bricks stage4 stage5}; do
  for i in $(seq "$runs"); do
    d="$work/data_${setup}_$i"
    mkdir -p "$d"
    cp "$work/$setup.txt" "$d/GameData.txt"
    LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 720x1280x24" /usr/bin/time -f "RSS %M" \
      "$exe" --screenshot "$work/shot.png" --seconds "$seconds" --data-dir "$d" > "$work/out.txt" 2> "$work/err.txt" || true
    rss=$(grep '^RSS' "$work/err.txt" | awk '{print $2}')
    python3 - "$setup" "$rss" "$work/out.txt" "$seconds" <<'PY'
import json, sys
setup, rss, path, seconds = sys.argv[1], int(sys.argv[2] or 0), sys.argv[3], float(sys.argv[4])
line = [l for l in open(path) if l.startswith('{')][-1]
j = json.loads(line)
s = j["startup"]
straight = f'{100 * j["straightFrames"] / max(j["timedFrames"], 1):.0f} %' if "straightFrames" in j else "-"
print(f'{setup:6} median {j["medianMs"]:6.2f} ms  p99 {j.get("p99Ms", 0):6.2f} ms  worst {j["worstMs"]:6.2f} ms  draws {j["drawCalls"]:3}  '
      f'(game {j["gameMs"]:.2f} submit {j["submitMs"]:.2f} swap {j["swapMs"]:.2f}, scale {j["sceneScale"]:.2f})  '
      f'redraws {j["pictureRedraws"] / seconds:.1f}/s  straight {straight}  rss {rss / 1024:.0f} MB  first frame {j["firstFrameMs"]:.0f} ms '
      f'(to main {s["toMainMs"]:.0f}, window {s["windowMs"]:.0f}, renderer {s["rendererMs"]:.0f}, '
      f'audio {s["audioMs"]:.0f}, world {s["worldMs"]:.0f}, first draw {s["firstDrawMs"]:.0f}; '
      f'sound opened after it in {s.get("audioOpenMs", 0):.0f})')
PY
  done
done | tee "$work/all.txt"
python3 - "$work/all.txt" <<'PY'
import re, sys
rows = {}
for l in open(sys.argv[1]):
    k = l.split()[0]
    v = [float(m[1]) for m in re.findall(r'(median|p99|worst|redraws|rss|first frame) +([\d.]+)', l)]
    rows.setdefault(k, []).append(v)
for k, vs in rows.items():
    for i, name in enumerate(["median ms", "p99 ms", "worst ms", "redraws/s", "rss MB", "first frame ms"]):
        col = sorted(v[i] for v in vs)
        print(f'{k:6} {name:15} min {col[0]:7.1f}  mid {col[len(col) // 2]:7.1f}  max {col[-1]:7.1f}')
PY
