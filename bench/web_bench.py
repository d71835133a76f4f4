#!/usr/bin/python3
"""The web build's figures in headless Chromium (SwiftShader), as a phone would see the game.

  bench/web_bench.py [--site build-web/site] [--runs 3] [--seconds 15] [--ratio 2]

For each run, on a fresh profile: the page is loaded on a save of the fifth building half built with
a crew of twelve (two of every tier, three of the second and third); after 3 s of settling, the frame
interval (between animation frames) and the game's own work per frame (the step and recording its
draws, app/web_main.cpp) over --seconds are read from the page. A second load of the empty yard on a
fresh profile gives the time from navigation to the first drawn frame. The download is the site's
files gzipped (-9), as a server would send them.
"""
import argparse
import gzip
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser  # noqa: E402

STAGE5_CREW12 = ('{"totalMoney":500,"workerMoney":545,"mergeMoney":640,"income":4.5,"incomeMoney":500,'
                 '"worker":2,"worker2":3,"worker25":3,"worker3":2,"worker4":2,'
                 '"brickPointIndex":2836,"sellIndex":5,"tapIndex":10}')


def percentile(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(round(p / 100.0 * (len(v) - 1))))]


def frames(site, work, ratio, seconds, run):
    profile = browser.fresh_dir(work, f"frames{run}")
    driver = browser.chromium(profile, ratio=ratio)
    try:
        browser.put_save(driver, site.url, STAGE5_CREW12)
        driver.get(site.url)
        browser.wait_for(driver, lambda s: s["frames"] > 0, what="the first frame")
        time.sleep(3 + seconds)
        s = browser.state(driver)
        keep = max(1, min(len(s["intervalMs"]), int(seconds * 60)))
        interval, work_ms = s["intervalMs"][-keep:], s["workMs"][-keep:]
        return {"drawable": s["drawable"], "frames": len(interval), "medianMs": statistics.median(interval),
                "p99WorkMs": percentile(work_ms, 99), "medianWorkMs": statistics.median(work_ms),
                "level": s["save"]["sellIndex"], "bricks": s["save"]["brickPointIndex"]}
    finally:
        driver.quit()


def first_frame(site, work, ratio, run):
    profile = browser.fresh_dir(work, f"first{run}")
    driver = browser.chromium(profile, ratio=ratio)
    try:
        driver.get(site.url)
        s = browser.wait_for(driver, lambda s: s["frames"] > 0, what="the first frame")
        return s["firstFrameAtMs"]
    finally:
        driver.quit()


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", default=os.path.join(root, "build-web", "site"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=15)
    parser.add_argument("--ratio", type=float, default=2.0)
    args = parser.parse_args()
    why = browser.missing()
    if why:
        sys.exit(why)

    total = 0
    for name in ("index.wasm", "index.js", "index.data", "index.html"):
        with open(os.path.join(args.site, name), "rb") as f:
            raw = f.read()
        packed = len(gzip.compress(raw, 9))
        total += packed
        print(f"download {name:11} {len(raw) / 1024:7.0f} KB, gzipped {packed / 1024:6.0f} KB")
    print(f"download total gzipped {total / 1024:.0f} KB (target 1024)")

    site = browser.Site(args.site)
    work = tempfile.mkdtemp(prefix="brick_web_bench_")
    try:
        results, firsts = [], []
        for run in range(args.runs):
            r = frames(site, work, args.ratio, args.seconds, run)
            results.append(r)
            print(f"run {run + 1}: {r['drawable'][0]} x {r['drawable'][1]} px, level {r['level']} with "
                  f"{r['bricks']} bricks, {r['frames']} frames: median interval {r['medianMs']:.1f} ms, "
                  f"game work median {r['medianWorkMs']:.2f} ms, p99 {r['p99WorkMs']:.2f} ms", flush=True)
            firsts.append(first_frame(site, work, args.ratio, run))
            print(f"run {run + 1}: navigation to first drawn frame {firsts[-1]:.0f} ms", flush=True)
        print(f"frame interval median {min(r['medianMs'] for r in results):.1f}-"
              f"{max(r['medianMs'] for r in results):.1f} ms (target 16.7); game work p99 "
              f"{min(r['p99WorkMs'] for r in results):.2f}-{max(r['p99WorkMs'] for r in results):.2f} ms "
              f"(target 2); first frame {min(firsts):.0f}-{max(firsts):.0f} ms (target 1500)")
    finally:
        site.close()
        import shutil
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
