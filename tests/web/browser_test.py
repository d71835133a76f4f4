#!/usr/bin/python3
"""The web build on a phone, in headless Chromium (tests/web/browser.py): 360 x 640 CSS pixels at
devicePixelRatio 2, with touch, one profile kept through the whole story, as a player keeps theirs.

  1. The page loads and draws the yard: the screenshot holds the sand, the truck's yard and the
     interface (the hire button's blue, the top bar).
  2. A touch on HIRE with enough money hires: the money label drops by the price and the price label
     moves on to the next price; the touch lets the page play sound.
  3. A page hidden mid-level saves: what the browser keeps (IndexedDB) is the game as it stood when the
     page was hidden, not the last autosave.
  4. The save survives a reload, and a restart of the browser on the same profile.
  A second tab of the game waits while the first plays (two would save over each other), and once the
  service worker has the build, the game starts with the server gone (offline).

Skips (exit 77) with the reason where Chromium, its driver or python3-selenium is missing.
  tests/web/browser_test.py --site build-web/site [--keep DIR]   (DIR keeps the screenshot)
"""
import argparse
import json
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

# The hire button, in CSS pixels of the 360 x 640 page: the left of the three bottom buttons.
HIRE = (62, 565)
failures = []
passes = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    (passes if ok else failures).append(what)
    return ok


def money(s):
    return float(s["money"])


def is_blue(c):
    return c[2] > c[0] + 60 and c[2] > 150


def is_sand(c):
    return c[0] > 170 and c[0] > c[1] > c[2] and c[0] - c[2] > 40


def step_loads_and_draws(driver, site, work):
    start = time.time()
    driver.get(site.url)
    s = browser.wait_for(driver, lambda s: s["frames"] >= 30, what="30 drawn frames")
    print(f"     first frame {s['firstFrameAtMs']:.0f} ms after navigation, 30 frames after {time.time() - start:.1f} s")
    check(s["drawable"] == [720, 1280], f"the canvas is 720 x 1280 device pixels ({s['drawable']})")
    shot = os.path.join(work, "phone.png")
    browser.screenshot(driver, shot)
    width, height, rows = browser.read_png(shot)
    check((width, height) == (720, 1280), f"the screenshot is 720 x 1280 ({width} x {height})")
    sand = browser.mean_color(rows, 300, 330, 420, 420)
    check(is_sand(sand), f"the yard's sand fills the middle of the screen {tuple(round(v) for v in sand)}")
    hire = browser.mean_color(rows, 36, 1150, 56, 1230)
    check(is_blue(hire), f"the hire button is drawn at the bottom left {tuple(round(v) for v in hire)}")
    # The top bar's backdrop shades whatever lies behind it (the far sand, on every screen shape).
    top = browser.mean_color(rows, 250, 8, 470, 30)
    check(sum(top) < sum(sand) - 30 and min(top) > 60,
          f"the top bar is drawn {tuple(round(v) for v in top)}, darker than the sand {tuple(round(v) for v in sand)}")
    loading = driver.execute_script("return !!document.getElementById('loading')")
    check(not loading, "the loading screen is gone")
    return s


def step_second_tab_waits(driver, site):
    first = driver.current_window_handle
    driver.switch_to.new_window("tab")
    driver.get(site.url)
    time.sleep(1.5)
    text = driver.execute_script("var s = document.getElementById('status'); return s ? s.textContent : ''")
    check("already open in another tab" in text and browser.state(driver) is None,
          f"a second tab waits and says why: {text!r}")
    driver.close()
    driver.switch_to.window(first)
    frames = browser.state(driver)["frames"]
    browser.wait_for(driver, lambda s: s["frames"] > frames + 5, timeout=10, what="the first tab playing on")


def step_hire(driver):
    before = browser.wait_for(driver, lambda s: money(s) >= float(s["hirePrice"]), what="enough money to hire")
    price, workers = float(before["hirePrice"]), before["save"]["worker2"]
    browser.touch(driver, *HIRE)
    after = browser.wait_for(driver, lambda s: s["save"]["worker2"] == workers + 1, timeout=10,
                             what="the hire after a touch on HIRE")
    sound = driver.execute_script("return Module.brickAudioState ? Module.brickAudioState() : 'none'")
    check(sound == "running", f"the touch let the page play sound (audio {sound})")
    check(after["hirePrice"] != before["hirePrice"] and float(after["hirePrice"]) > price,
          f"the price label moved on: {before['hirePrice']} -> {after['hirePrice']}")
    # Bricks pay half a second after they are laid, also while the touch travels: the label drops by the
    # price, less the income of the bricks laid meanwhile and of a few laid just before.
    income = after["save"]["income"]
    earned = (after["save"]["brickPointIndex"] - before["save"]["brickPointIndex"]) * income
    drop = money(before) - money(after)
    check(price - earned - 4 * income - 0.11 <= drop <= price + 0.11,
          f"the money label dropped by the price: {before['money']} -> {after['money']} "
          f"({earned:g} earned meanwhile)")
    return after


def step_hidden_page_saves(driver, site, hired):
    # Bricks laid since the hire, well before the next 10-second autosave.
    s = browser.wait_for(driver, lambda s: s["save"]["brickPointIndex"] >= hired["save"]["brickPointIndex"] + 2,
                         timeout=20, what="two more bricks")
    kept_before = browser.saved_file(driver, site.url)
    driver.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "frozen"})  # hidden, then frozen
    driver.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "active"})
    hidden = browser.state(driver)
    browser.wait_for(driver, lambda s: not s["pushPending"], timeout=10, what="the push to IndexedDB")
    kept = browser.saved_file(driver, site.url)
    check(kept is not None and json.loads(kept) == hidden["save"],
          f"the hidden page kept the game as it stood: {kept}")
    check(kept_before is None or json.loads(kept_before)["brickPointIndex"] < s["save"]["brickPointIndex"],
          "and not an older save")
    frames = hidden["frames"]
    time.sleep(0.5)
    check(browser.state(driver)["frames"] == frames, "a hidden page runs no frames")
    # Shown again, it plays on from where it stood.
    driver.execute_cdp_cmd("Emulation.setFocusEmulationEnabled", {"enabled": True})
    shown = browser.wait_for(driver, lambda s: s["frames"] > frames + 5, timeout=10, what="frames after showing")
    check(shown["time"] - hidden["time"] < 1.0, f"the time away is no game time ({shown['time'] - hidden['time']:.2f} s)")
    return hidden


def step_reload_and_restart(driver, site, work, profile, hidden):
    want = hidden["save"]
    driver.refresh()
    s = browser.wait_for(driver, lambda s: s["frames"] >= 2, what="the reloaded page")
    check(s["save"]["worker2"] == want["worker2"] and s["hirePrice"] == hidden["hirePrice"],
          f"after a reload: {s['save']['worker2']} hired workers, hire price {s['hirePrice']}")
    check(s["save"]["brickPointIndex"] >= want["brickPointIndex"], "the bricks laid are still laid")
    # Let the reloaded page's own start-up save reach IndexedDB before the browser goes.
    browser.wait_for(driver, lambda s: not s["pushPending"], timeout=10, what="the push to IndexedDB")
    driver.quit()
    driver = browser.chromium(profile)
    driver.get(site.url)
    s = browser.wait_for(driver, lambda s: s["frames"] >= 2, what="the page after a browser restart")
    check(s["save"]["worker2"] == want["worker2"] and s["hirePrice"] == hidden["hirePrice"],
          f"after a browser restart: {s['save']['worker2']} hired workers, hire price {s['hirePrice']}")
    return driver


def step_offline_start(driver, site):
    driver.set_script_timeout(30)
    cached = driver.execute_async_script(
        "const done = arguments[0];"
        "navigator.serviceWorker.ready.then(r => caches.keys().then(k => done(!!r.active && k.length > 0)));")
    check(cached, "the service worker keeps the build")
    site.close()
    driver.refresh()
    s = browser.wait_for(driver, lambda s: s["frames"] >= 10, timeout=20, what="a start without the server")
    check(s["save"]["worker2"] >= 2, "the game starts offline, with its save")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--keep", help="a folder to keep the screenshot in")
    args = parser.parse_args()
    why = browser.missing()
    if why:
        print(f"SKIP the browser test: {why}")
        return 77
    work = tempfile.mkdtemp(prefix="brick_browser_")
    site = browser.Site(args.site)
    profile = browser.fresh_dir(work, "profile")
    driver = browser.chromium(profile)
    try:
        step_loads_and_draws(driver, site, work)
        step_second_tab_waits(driver, site)
        hired = step_hire(driver)
        hidden = step_hidden_page_saves(driver, site, hired)
        driver = step_reload_and_restart(driver, site, work, profile, hidden)
        step_offline_start(driver, site)
        logs = [e["message"] for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        check(not logs, "no errors in the page's console" + ("".join("\n     " + m for m in logs)))
    finally:
        driver.quit()
        site.close()
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            shutil.copy(os.path.join(work, "phone.png"), args.keep)
        shutil.rmtree(work, ignore_errors=True)
    print(f"browser checks: {len(passes)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
