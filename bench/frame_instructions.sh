#!/bin/bash
# The game frame in instructions, which no load on a shared machine changes: game_frame_bench's stage-5
# case (benchmark crew, 5671 bricks laid) under callgrind, its first repetition's 3600 measured frames.
#   bench/frame_instructions.sh [BUILD_DIR]     (default build-release)
# Prints the frame's instructions (median, 99th percentile, the most, each over the median) and the
# share of the crowd's own update in the whole minute (frame_per_crowd in instructions), and what the
# frame spends outside the crowd, part by part. About 2 minutes.
set -euo pipefail
build=${1:-build-release}
exe="$build/bench/game_frame_bench"
[ -x "$exe" ] || { echo "no $exe: build game_frame_bench first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed (scripts/deps.sh installs it)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
filter='--benchmark_filter=BM_GameFrame/5671'
# 1. Each frame on its own (only the totals are read).
BENCH_CALLGRIND=frames valgrind --tool=callgrind --collect-atstart=no --dump-line=no \
  --callgrind-out-file="$work/frame.%p" "$exe" "$filter" >/dev/null 2>&1
# 2. The whole minute in one profile, for the crowd's share.
BENCH_CALLGRIND=minute valgrind --tool=callgrind --collect-atstart=no \
  --callgrind-out-file="$work/minute" "$exe" "$filter" >/dev/null 2>&1
callgrind_annotate --inclusive=yes "$work/minute" > "$work/minute.txt" 2>/dev/null
python3 - "$work" <<'PY'
import glob, re, sys
work = sys.argv[1]
frames = []
for f in glob.glob(work + "/frame.*"):
    for line in open(f):
        if line.startswith("summary:"):
            frames.append(int(line.split()[1]))
            break
frames = [n for n in frames if n > 0]
frames.sort()
if not frames:
    sys.exit("no frames counted")
def pct(p):
    return frames[min(len(frames) - 1, int(p / 100 * len(frames)))]
med = pct(50)
print(f"frames {len(frames)}: median {med / 1e3:.1f}k instructions, p99 {pct(99) / 1e3:.1f}k "
      f"({pct(99) / med:.2f} x median), most {frames[-1] / 1e3:.1f}k ({frames[-1] / med:.2f} x median)")
# The frame's parts: the first (outermost) inclusive count of each function, per measured frame.
parts = {"frame": "engine::Scene::Frame(", "crowd": "dtCrowd::update(", "nav": "engine::NavSystem::AfterFrame(",
         "triggers": "engine::PhysicsSystem::BeforeFrame(", "tweens": "engine::TweenSystem::Advance(",
         "routines": "engine::RoutineScheduler::ResumeEntry(", "timers": "engine::Scheduler::RunTimers(",
         "workers": "brick::WorkerManager::OnFrame(", "destruction": "engine::Scene::ProcessDestruction("}
got = {}
for line in open(work + "/minute.txt"):
    # "count (share)  file:function [object]". Without -g the file is ??? and one line holds the
    # function. With -g each source its lines came from (headers inlined into it) has a line of its own,
    # and one more, with the full path and no object, holds the whole: lines come largest first, so the
    # first match is the whole either way.
    m = re.match(r"\s*([\d,]+) \([^)]*\)\s+[^\s:]*:(.*?)(?: \[[^\]]*\])?$", line)
    if not m:
        continue
    n, name = int(m.group(1).replace(",", "")), m.group(2)
    for part, prefix in parts.items():
        if name.startswith(prefix) and part not in got:
            got[part] = n / 3600
total, crowd = got.get("frame", 0), got.get("crowd", 0)
if total and crowd:
    print(f"the minute: frame {total / 1e3:.1f}k a frame, the crowd's update {crowd / 1e3:.1f}k: "
          f"frame_per_crowd {total / crowd:.2f} in instructions")
    # Navigation around the crowd is the nav step less the crowd's update; the rest is what no part holds.
    if "nav" in got:
        got["nav"] -= crowd
    named = [p for p in parts if p not in ("frame", "crowd") and p in got]
    rest = total - crowd - sum(got[p] for p in named)
    print("outside the crowd " + f"{(total - crowd) / 1e3:.1f}k: " +
          ", ".join(f"{p} {got[p] / 1e3:.1f}k" for p in named) + f", rest {rest / 1e3:.1f}k")
PY
