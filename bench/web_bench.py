#!/usr/bin/python3
"""The web build's figures in headless Chromium (SwiftShader), as a phone would see the game.

  bench/web_bench.py [--site build-web/site] [--runs 3] [--seconds 15] [--ratio 2]

For each run, on a fresh profile: the page is loaded on a save of the fifth building half built with
a crew of twelve (two of every tier, three of the second and third); after 3 s of settling, the frame
interval (between animation frames) and the game's own work per frame (the step and recording its
draws, app/web_main.cpp) over --seconds are read from the page, and the CPU time Chromium's GPU
process (where SwiftShader rasterises) and its page process spent per frame over the same seconds,
which depends far less on the machine's load than the interval does. A second load of the empty yard on a
fresh profile gives the time from navigation to the first drawn frame. Then the first start on a slow
phone link, on a fresh profile with Chromium's network emulation at 1.6 Mbit/s down, 750 kbit/s up and
150 ms of latency: the bytes on the wire (the page and every file it fetched, headers included, as the
browser counts them) and the time from navigation to the first frame the player sees (the loading screen
goes at the first lit frame). The files are served as scripts/serve_web.py serves them: brotli or gzip,
made by the build.
"""
import argparse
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


def process_cpu(root):
    """CPU seconds so far of the processes under `root` (chromedriver's pid: Chromium and its children)
    by kind ("gpu-process", "renderer", ...), read from /proc."""
    tick = os.sysconf("SC_CLK_TCK")
    procs = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                args = f.read().replace(b"\0", b" ").split()
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        kind = next((a[7:].decode() for a in args if a.startswith(b"--type=")), "browser")
        procs[int(pid)] = (int(fields[1]), kind, (int(fields[11]) + int(fields[12])) / tick)
    out, under = {}, {root}
    for _ in range(8):  # the tree is a few levels deep
        under |= {pid for pid, (parent, _, _) in procs.items() if parent in under}
    for pid in under - {root}:
        if pid in procs:
            _, kind, cpu = procs[pid]
            out[kind] = out.get(kind, 0.0) + cpu
    return out


def frames(site, work, ratio, seconds, run):
    profile = browser.fresh_dir(work, f"frames{run}")
    driver = browser.chromium(profile, ratio=ratio)
    try:
        browser.put_save(driver, site.url, STAGE5_CREW12)
        driver.get(site.url)
        browser.wait_for(driver, lambda s: s["frames"] > 0, what="the first frame")
        time.sleep(3)
        cpu0, frames0 = process_cpu(driver.service.process.pid), browser.state(driver)["frames"]
        time.sleep(seconds)
        cpu1, s = process_cpu(driver.service.process.pid), browser.state(driver)
        drawn = max(1, s["frames"] - frames0)
        cpu = {k: (cpu1.get(k, 0.0) - cpu0.get(k, 0.0)) * 1000.0 / drawn for k in cpu1}
        keep = max(1, min(len(s["intervalMs"]), int(seconds * 60)))
        interval, work_ms = s["intervalMs"][-keep:], s["workMs"][-keep:]
        return {"drawable": s["drawable"], "frames": len(interval), "medianMs": statistics.median(interval),
                "p99WorkMs": percentile(work_ms, 99), "medianWorkMs": statistics.median(work_ms),
                "gpuMs": cpu.get("gpu-process", 0.0), "pageMs": cpu.get("renderer", 0.0),
                "drawCalls": s["drawCalls"], "triangles": s["triangles"],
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


# The slow link: 1.6 Mbit/s down, 750 kbit/s up, 150 ms (bytes per second for the DevTools protocol).
SLOW_LINK = {"offline": False, "latency": 150, "downloadThroughput": 1.6e6 / 8, "uploadThroughput": 750e3 / 8}


def slow_start(site, work, ratio, run):
    profile = browser.fresh_dir(work, f"slow{run}")
    driver = browser.chromium(profile, ratio=ratio)
    try:
        driver.execute_cdp_cmd("Network.enable", {})
        driver.execute_cdp_cmd("Network.emulateNetworkConditions", SLOW_LINK)
        driver.get(site.url)
        s = browser.wait_for(driver, lambda s: s["shownAtMs"] > 0, timeout=90, what="the first lit frame")
        wire = driver.execute_script(
            "const shown = arguments[0];"
            "const all = performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'));"
            "let before = 0, total = 0;"
            "for (const e of all) { total += e.transferSize; if (e.responseEnd <= shown) before += e.transferSize; }"
            "return [before, total];", s["shownAtMs"])
        return {"shownMs": s["shownAtMs"], "firstFrameMs": s["firstFrameAtMs"], "wireBytes": wire[0], "allBytes": wire[1]}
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

    totals = {".br": 0, ".gz": 0}
    for name in ("index.wasm", "index.js", "index.data", "index.html"):
        raw = os.path.getsize(os.path.join(args.site, name))
        packed = {k: os.path.getsize(os.path.join(args.site, name + k)) for k in totals}
        for k in totals:
            totals[k] += packed[k]
        print(f"download {name:11} {raw / 1024:7.0f} KB, brotli {packed['.br'] / 1024:6.0f} KB, "
              f"gzip {packed['.gz'] / 1024:6.0f} KB")
    print(f"download total brotli {totals['.br'] / 1024:.0f} KB, gzip {totals['.gz'] / 1024:.0f} KB (as the build keeps them)")

    site = browser.Site(args.site)
    work = tempfile.mkdtemp(prefix="brick_web_bench_")
    try:
        results, firsts = [], []
        for run in range(args.runs):
            r = frames(site, work, args.ratio, args.seconds, run)
            results.append(r)
            print(f"run {run + 1}: {r['drawable'][0]} x {r['drawable'][1]} px, level {r['level']} with "
                  f"{r['bricks']} bricks, {r['frames']} frames: median interval {r['medianMs']:.1f} ms, "
                  f"game work median {r['medianWorkMs']:.2f} ms, p99 {r['p99WorkMs']:.2f} ms; CPU a frame: GPU process "
                  f"{r['gpuMs']:.1f} ms, page {r['pageMs']:.1f} ms; {r['drawCalls']} draws, {r['triangles']} triangles",
                  flush=True)
            firsts.append(first_frame(site, work, args.ratio, run))
            print(f"run {run + 1}: navigation to first drawn frame {firsts[-1]:.0f} ms", flush=True)
        print(f"frame interval median {min(r['medianMs'] for r in results):.1f}-"
              f"{max(r['medianMs'] for r in results):.1f} ms (target 16.7); game work p99 "
              f"{min(r['p99WorkMs'] for r in results):.2f}-{max(r['p99WorkMs'] for r in results):.2f} ms "
              f"(target 2); GPU process CPU a frame {min(r['gpuMs'] for r in results):.1f}-"
              f"{max(r['gpuMs'] for r in results):.1f} ms; first frame {min(firsts):.0f}-{max(firsts):.0f} ms (target 1500)")
        slows = []
        for run in range(args.runs):
            slows.append(slow_start(site, work, args.ratio, run))
            r = slows[-1]
            print(f"run {run + 1}: slow link (1.6 Mbit/s, 150 ms): {r['wireBytes'] / 1024:.0f} KB on the wire before the "
                  f"first lit frame ({r['allBytes'] / 1024:.0f} KB by then in all), first frame drawn at "
                  f"{r['firstFrameMs']:.0f} ms, shown at {r['shownMs']:.0f} ms", flush=True)
        print(f"slow link: bytes on the wire {min(r['wireBytes'] for r in slows) / 1024:.0f}-"
              f"{max(r['wireBytes'] for r in slows) / 1024:.0f} KB (target 800), first lit frame "
              f"{min(r['shownMs'] for r in slows) / 1000:.2f}-{max(r['shownMs'] for r in slows) / 1000:.2f} s (target 5)")
    finally:
        site.close()
        import shutil
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
