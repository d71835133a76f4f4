#!/usr/bin/python3
"""The web build on a phone, in headless Chromium (tests/web/browser.py): 360 x 640 CSS pixels at
devicePixelRatio 2, with touch, one profile kept through the whole story, as a player keeps theirs.

  1. The page loads on a slow link: its files come compressed, the loading bar reads 100% only once
     every one is here, and the loading screen goes on a lit yard; the screenshot holds the sand, the
     truck's yard and the interface (the hire button's blue, the top bar).
  2. A touch on HIRE with enough money hires: the money label drops by the price and the price label
     moves on to the next price; the touch lets the page play sound. The music, off at first, is not
     in the first load; its switch fetches it and it plays. A quick swipe is one tap and turns no
     camera, a held drag turns it; the game follows a shorter viewport.
  3. A page hidden mid-level saves: what the browser keeps (IndexedDB) is the game as it stood when the
     page was hidden, not the last autosave.
  4. The save survives a reload, and a restart of the browser on the same profile.
  5. A purchase is kept however the page goes right after it: a reload at once, its process killed,
     left at once with the browser closed, left by back, its WebGL context lost.
  6. 80 s in the background pays the break at the return, with the "While you were away" card.
  A damaged save is kept aside and the page says a new game started; the safe-area insets keep the
  interface off a notch and a home bar.
  A second tab of the game waits while the first plays (two would save over each other), and once the
  service worker has the build, the game starts with the server gone (offline), its music too.
  A new player's guided start, in a profile of its own, from the first taps to its end: the hand shows
  HIRE, MERGE and INCOME in turn, each touch there takes it away, and after a reload it never returns;
  each purchase buzzes the phone where it can, and a browser that cannot plays on.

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


# Reads the picture under the loading screen at the moment it starts to go: a mutation observer runs
# in the same task as the frame that lifts it, before the browser shows that frame, so the canvas still
# holds it. The mean colour of a block of the yard's sand, in the page as window.brickFirstSeen.
FIRST_SEEN = """
document.addEventListener('DOMContentLoaded', () => {
  const loading = document.getElementById('loading');
  if (!loading) return;
  new MutationObserver((changes, observer) => {
    if (loading.style.opacity !== '0') return;
    observer.disconnect();
    const gl = document.getElementById('canvas').getContext('webgl2');
    const px = new Uint8Array(8 * 8 * 4);
    gl.readPixels(356, gl.drawingBufferHeight - 379, 8, 8, gl.RGBA, gl.UNSIGNED_BYTE, px);
    const mean = [0, 1, 2].map(k => { let t = 0; for (let i = k; i < px.length; i += 4) t += px[i]; return t / 64; });
    window.brickFirstSeen = mean;
  }).observe(loading, {attributes: true});
  // What the loading bar says, and when.
  const status = document.getElementById('status');
  window.brickLoading = [];
  new MutationObserver(() => window.brickLoading.push([performance.now(), status.textContent]))
    .observe(status, {childList: true, characterData: true, subtree: true});
});"""


def step_loads_and_draws(driver, site, work):
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": FIRST_SEEN})
    # A link slow enough that the files take a while to arrive (8 Mbit/s, 40 ms), as on a phone.
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
        "offline": False, "latency": 40, "downloadThroughput": 1e6, "uploadThroughput": 1e6})
    start = time.time()
    driver.get(site.url)
    s = browser.wait_for(driver, lambda s: s["frames"] >= 30, what="30 drawn frames")
    driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
        "offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
    files = driver.execute_script(
        "const out = {}; for (const e of performance.getEntriesByType('resource'))"
        "  out[e.name.split('/').pop()] = [e.responseEnd, e.encodedBodySize, e.decodedBodySize];"
        "return out;")
    said = driver.execute_script("return window.brickLoading")
    full = next((t for t, text in said if "100%" in text), None)
    last = max(files[f][0] for f in ("index.wasm", "index.data", "index.js"))
    check(full is not None and full >= last - 1.0,
          f"the loading bar reads 100% once every file is here ({full and round(full)} ms, the last file at {round(last)} ms)")
    check(all(files[f][1] < 0.6 * files[f][2] for f in ("index.wasm", "index.data", "index.js")),
          "the files come compressed: " + ", ".join(f"{f} {files[f][1] // 1024} of {files[f][2] // 1024} KB"
                                                    for f in ("index.wasm", "index.data", "index.js")))
    end = time.time() + 5
    while driver.execute_script("return !!document.getElementById('loading')") and time.time() < end:
        time.sleep(0.05)
    seen = driver.execute_script("return window.brickFirstSeen || null")
    check(seen is not None and is_sand(seen),
          f"the loading screen goes on a lit yard: the sand under it is {seen and tuple(round(v) for v in seen)}")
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


# The gear (top right) and, on the settings card it opens, the music's switch, in CSS pixels.
GEAR = (329, 31)
MUSIC_SWITCH = (255, 281)
CARD_OK = (180, 454)
MUSIC = "/assets/audio/MusicLoop.wav"
MUSIC_STATE = ("return [Module.FS.analyzePath(arguments[0]).exists,"
               " performance.getEntriesByType('resource').filter(e => e.name.endsWith(arguments[0]))"
               "   .map(e => e.startTime)]")


def step_music_when_asked(driver):
    """The music is off at first and not in the first load: neither packed with the assets nor fetched
    while it is off. Turned on, it is fetched (after the first lit frame) and plays."""
    time.sleep(1.0)  # a moment more for anything fetched at the start to show
    shown_at = browser.state(driver)["shownAtMs"]
    here, fetched = driver.execute_script(MUSIC_STATE, MUSIC)
    check(not here and not fetched and not browser.state(driver)["musicPlaying"],
          f"with the music off its file is not in the game's files ({here}) and was never fetched ({fetched})")
    browser.touch(driver, *GEAR)
    browser.wait_for(driver, lambda s: s["frames"] > 0, what="the settings card")
    time.sleep(0.3)
    browser.touch(driver, *MUSIC_SWITCH)
    try:
        browser.wait_for(driver, lambda s: s["musicPlaying"], timeout=15, what="the music playing")
    except AssertionError as e:
        print("     " + str(e))
    s = browser.state(driver)
    here, fetched = driver.execute_script(MUSIC_STATE, MUSIC)
    check(s["musicPlaying"] and here and len(fetched) == 1 and fetched[0] > shown_at,
          f"the music switch turned on: the music plays ({s['musicPlaying']}), fetched once then "
          f"({[round(t) for t in fetched]} ms, the first lit frame at {shown_at:.0f} ms)")
    browser.touch(driver, *CARD_OK)
    time.sleep(0.3)


def step_hidden_page_saves(driver, site, hired):
    # Bricks laid since the save on the disk (the hire's, or an autosave on a slow machine): what only
    # the hide can keep.
    kept_before = browser.saved_file(driver, site.url)
    laid_before = json.loads(kept_before)["brickPointIndex"] if kept_before else -1
    least = max(hired["save"]["brickPointIndex"] + 2, laid_before + 1)
    s = browser.wait_for(driver, lambda s: s["save"]["brickPointIndex"] >= least, timeout=20,
                         what="two more bricks than the save on the disk")
    driver.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "frozen"})  # hidden, then frozen
    driver.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "active"})
    hidden = browser.state(driver)
    browser.wait_for(driver, lambda s: not s["pushPending"], timeout=10, what="the push to IndexedDB")
    kept = browser.saved_file(driver, site.url)
    check(kept is not None and json.loads(kept) == hidden["save"],
          f"the hidden page kept the game as it stood: {kept}")
    check(kept is not None and json.loads(kept)["brickPointIndex"] > laid_before,
          f"and not the older save ({laid_before} bricks on the disk before)")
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
    # The music is on (step_music_when_asked): the page fetches it at the start, after its first lit frame.
    end, here, fetched = time.time() + 15, False, []
    while not here and time.time() < end:
        time.sleep(0.1)
        here, fetched = driver.execute_script(MUSIC_STATE, MUSIC)
    shown_at = browser.wait_for(driver, lambda s: s["shownAtMs"] > 0, what="the first lit frame")["shownAtMs"]
    check(here and fetched and min(fetched) >= shown_at,
          f"with the music on, a start fetches it after the first lit frame ({[round(t) for t in fetched]} ms, "
          f"shown at {shown_at:.0f} ms)")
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


# Touches made in the page, on the canvas, timed by the page's own clock (the DevTools protocol takes
# some 70 ms for each touch it sends, too slow for a quick swipe). Each stroke is [finger, x0, y0, x1,
# y1]: all go down together, move in `steps` steps over `ms` and lift together.
TOUCHES = """
const [strokes, ms, steps, done] = arguments;
const canvas = document.getElementById('canvas');
const t0 = performance.now();
function send(type, at) {
  const points = strokes.map(([id, x0, y0, x1, y1]) =>
    new Touch({identifier: id, target: canvas, clientX: x0 + (x1 - x0) * at, clientY: y0 + (y1 - y0) * at}));
  const held = type === 'touchend' ? [] : points;
  canvas.dispatchEvent(new TouchEvent(type, {touches: held, targetTouches: held, changedTouches: points,
                                             bubbles: true, cancelable: true}));
}
send('touchstart', 0);
let i = 0;
const timer = setInterval(() => {
  i++;
  send('touchmove', i / steps);
  if (i < steps) return;
  clearInterval(timer);
  send('touchend', 1);
  done(performance.now() - t0);
}, ms / steps);"""


def step_touches(driver):
    """Touch to pointer with the hold delay: a quick swipe is a tap and does not turn the camera, a
    second finger is no second tap, and a held drag turns the camera."""
    driver.set_script_timeout(10)
    cases = [
        # what, strokes, ms, taps counted, camera turned
        ("a quick swipe (100 ms)", [[7, 100, 300, 260, 300]], 100, 1, False),
        ("two fingers at once", [[8, 100, 300, 100, 300], [9, 250, 300, 250, 300]], 50, 1, False),
        ("a held drag (500 ms)", [[10, 100, 300, 260, 300]], 500, 1, True),
    ]
    for what, strokes, ms, taps, turns in cases:
        # A busy machine can stall the page mid-swipe, and a stalled swipe is a held one: it is tried
        # again, until it really is as quick as it means to be.
        for _ in range(10):
            before = browser.wait_for(driver, lambda s: True)
            took = driver.execute_async_script(TOUCHES, strokes, ms, 6)
            after = browser.wait_for(driver, lambda s: s["frames"] > before["frames"] + 3, what="frames after the touch")
            if turns or took < 150:
                break
        if not turns and took >= 150:
            print(f"     (not judged: {what} took {took:.0f} ms every time on this busy machine)")
            continue
        moved = max(abs(a - b) for a, b in zip(after["camera"], before["camera"]))
        counted = after["save"]["tapIndex"] - before["save"]["tapIndex"]
        if not check(counted == taps and (moved > 0.5) == turns,
                     f"{what}, {took:.0f} ms: {counted} tap(s) (want {taps}), the camera moved {moved:.2f} "
                     f"(want {'a turn' if turns else 'none'})"):
            return


def step_damaged_save(driver, site, work):
    """A damaged save is kept aside and a new game starts, and the page says so on the screen."""
    browser.put_save(driver, site.url, '{"totalMoney":12,"worker2":')
    driver.get(site.url)
    s = browser.wait_for(driver, lambda s: s["shownAtMs"] > 0 and s["frames"] >= 40, what="the page on a damaged save")
    shot = os.path.join(work, "damaged.png")
    browser.screenshot(driver, shot)
    _, _, rows = browser.read_png(shot)
    # The dark pill under the top bar, two lines high, over the light sand: most of its pixels dark.
    box = [rows[y][x] for y in range(270, 330) for x in range(200, 520)]
    dark = sum(1 for c in box if sum(c) < 270) / len(box)
    check("damaged" in s["notice"] and "new game" in s["notice"] and dark > 0.6,
          f"a damaged save: the page says {s['notice']!r} in a dark notice ({dark:.0%} of it dark)")
    check(browser.saved_file(driver, site.url, "GameData.txt.corrupt.1") == '{"totalMoney":12,"worker2":',
          "and the damaged save is kept aside")


def is_yellow(c):
    return c[0] > 180 and c[1] > 130 and c[2] < 90


def step_safe_area(driver, work):
    """The page's safe-area insets (a notch, a home bar: env(safe-area-inset-*)) keep the interface
    off them: the money moves down by the top inset, the buttons up by the bottom one."""
    driver.execute_cdp_cmd("Emulation.setSafeAreaInsetsOverride", {"insets": {"top": 40, "bottom": 30, "left": 0, "right": 0}})
    try:
        driver.refresh()
        browser.wait_for(driver, lambda s: s["shownAtMs"] > 0 and s["frames"] >= 40, what="the page with insets")
        shot = os.path.join(work, "insets.png")
        browser.screenshot(driver, shot)
        _, _, rows = browser.read_png(shot)
        # The coin's middle (a long number, so it stands left of the middle); without the insets it is
        # 80 px higher, where the top bar's backdrop is now.
        coin_at_top = browser.mean_color(rows, 168, 75, 192, 95)
        coin_below = browser.mean_color(rows, 168, 155, 192, 175)
        under_hire = browser.mean_color(rows, 100, 1212, 140, 1224)
        check(is_yellow(coin_below) and not is_yellow(coin_at_top) and not is_blue(under_hire),
              f"the insets keep the interface off the notch and the home bar: the coin 80 px lower "
              f"{tuple(round(v) for v in coin_below)}, the hire button 60 px higher {tuple(round(v) for v in under_hire)}")
    finally:
        driver.execute_cdp_cmd("Emulation.setSafeAreaInsetsOverride", {"insets": {"top": 0, "bottom": 0, "left": 0, "right": 0}})


def step_viewport_changes(driver, work):
    """The game follows the visible viewport: with the browser's toolbar shown the page is 80 CSS px
    shorter, and the game lays itself out again in that height, the buttons at its new bottom."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 360, "height": 560, "deviceScaleFactor": 2, "mobile": True})
    try:
        s = browser.wait_for(driver, lambda s: s["drawable"] == [720, 1120], timeout=5, what="the shorter page")
        frames = s["frames"]
        browser.wait_for(driver, lambda s: s["frames"] > frames + 2, what="frames in the shorter page")
        shot = os.path.join(work, "viewport.png")
        browser.screenshot(driver, shot)
        width, height, rows = browser.read_png(shot)
        hire = browser.mean_color(rows, 90, 1040, 210, 1070)  # the lower part of the hire button's card
        check((width, height) == (720, 1120) and not is_sand(hire) and min(hire) > 120,
              f"a shorter viewport: the canvas is {s['drawable']}, the hire button at its bottom {tuple(round(v) for v in hire)}")
    finally:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 360, "height": 640, "deviceScaleFactor": 2, "mobile": True})
    browser.wait_for(driver, lambda s: s["drawable"] == [720, 1280], timeout=5, what="the page back at its height")


# A rich game mid-building: every purchase is affordable, and the building has far more bricks to lay
# than a minute of play lays.
RICH = ('{"totalMoney":100000,"workerMoney":20,"workerLevel":1,"mergeMoney":40,"mergeLevel":1,"income":1,'
        '"incomeMoney":20,"incomeLevel":1,"worker":2,"worker2":0,"worker25":0,"worker3":0,"worker4":0,'
        '"brickPointIndex":0,"sellIndex":3,"tapIndex":10}')


def hire_now(driver):
    """Touches HIRE and returns the state once the hire is in the record (nothing waited for after)."""
    # (Under the loading screen the page takes no touches.)
    before = browser.wait_for(driver, lambda s: s["shownAtMs"] > 0 and s["time"] >= 1.0, what="a second of play")
    browser.touch(driver, *HIRE)
    return browser.wait_for(driver, lambda s: s["save"]["worker2"] == before["save"]["worker2"] + 1,
                            timeout=10, what="the hire after a touch on HIRE")


def step_purchases_survive_leaving(driver, site, profile):
    """A purchase is kept however the page goes right after it: reloaded at once, its process killed, left
    at once with the browser closed, left by back, or its picture lost (WebGL context loss) and given
    back."""
    # A spare tab for after the kill (a crashed tab takes no more commands, not even to open one),
    # opened now: opening it later would hide the game's tab, which saves.
    crashed = driver.current_window_handle
    driver.switch_to.new_window("tab")
    spare = driver.current_window_handle
    driver.switch_to.window(crashed)
    browser.put_save(driver, site.url, RICH)
    driver.get(site.url)
    # 1. Reloaded at once after a brick was laid: the leave's save is the only one that has it, and
    #    IndexedDB's write of it cannot land before the page goes.
    hired = hire_now(driver)
    laid = browser.wait_for(driver, lambda s: s["save"]["brickPointIndex"] > hired["save"]["brickPointIndex"],
                            what="a brick laid after the hire")
    driver.refresh()
    s = browser.wait_for(driver, lambda s: s["frames"] >= 2, what="the reloaded page")
    if not check(s["save"]["worker2"] == hired["save"]["worker2"] and
                 s["save"]["brickPointIndex"] >= laid["save"]["brickPointIndex"],
                 f"a hire and a brick, then a reload at once: {s['save']['worker2']} hired (want "
                 f"{hired['save']['worker2']}), {s['save']['brickPointIndex']} bricks (want {laid['save']['brickPointIndex']})"):
        return driver
    # 2. The page's process killed right after a purchase: no event at all, only the purchase's own save.
    hired = hire_now(driver)
    try:
        driver.execute_cdp_cmd("Page.crash", {})
    except Exception:
        pass  # the page went with the command
    driver.switch_to.window(spare)
    driver.get(site.url)
    s = browser.wait_for(driver, lambda s: s["frames"] >= 2, what="the page after its process was killed")
    ok = check(s["save"]["worker2"] == hired["save"]["worker2"],
               f"a hire, then the page killed: {s['save']['worker2']} hired (want {hired['save']['worker2']})")
    driver.switch_to.window(crashed)
    driver.close()
    driver.switch_to.window(spare)
    if not ok:
        return driver
    # 3. Left at once for another page, then the browser closed and started again on the profile.
    hired = hire_now(driver)
    driver.get(site.url + "manifest.webmanifest")
    driver.quit()
    driver = browser.chromium(profile)
    driver.get(site.url)
    s = browser.wait_for(driver, lambda s: s["frames"] >= 2, what="the page after a browser restart")
    if not check(s["save"]["worker2"] == hired["save"]["worker2"],
                 f"a hire, then leaving at once and a browser restart: {s['save']['worker2']} hired "
                 f"(want {hired['save']['worker2']})"):
        return driver
    # 4. Back (the phone's back gesture leaves the page at once), then forward again.
    hired = hire_now(driver)
    driver.back()
    driver.forward()
    s = browser.wait_for(driver, lambda s: s["frames"] >= 2, what="the page after back and forward")
    if not check(s["save"]["worker2"] == hired["save"]["worker2"],
                 f"a hire, then back and forward: {s['save']['worker2']} hired (want {hired['save']['worker2']})"):
        return driver
    # 5. The picture lost right after a purchase (the browser takes the GPU), and given back: the page
    #    says why nothing moves, keeps the game, and draws it again in place (no reload).
    step_context_loss(driver, hire_now(driver))
    return driver


def step_context_loss(driver, hired):
    driver.execute_script("window.brickNotReloaded = true;"
                          "window.brickLoseContext = document.getElementById('canvas')"
                          ".getContext('webgl2').getExtension('WEBGL_lose_context');"
                          "window.brickLoseContext.loseContext();")
    time.sleep(0.3)
    lost = browser.state(driver)
    said = driver.execute_script("const l = document.getElementById('lost');"
                                 "return l && getComputedStyle(l).display !== 'none' ? l.textContent : ''")
    time.sleep(0.3)
    check("Getting the picture back" in said and browser.state(driver)["frames"] == lost["frames"],
          f"a lost WebGL context: the page says {said!r}, and the game waits")
    check(lost["save"] == browser.state(driver)["save"] and lost["save"]["worker2"] == hired["save"]["worker2"],
          "and keeps the game as it stood, the hire with it")
    driver.execute_script("window.brickLoseContext.restoreContext();")
    s = browser.wait_for(driver, lambda s: s["frames"] > lost["frames"] + 30, timeout=10, what="frames after the loss")
    shot = os.path.join(tempfile.gettempdir(), f"brick_context_{os.getpid()}.png")
    browser.screenshot(driver, shot)
    _, _, rows = browser.read_png(shot)
    os.remove(shot)
    sand = browser.mean_color(rows, 300, 330, 420, 420)
    hire = browser.mean_color(rows, 36, 1150, 56, 1230)
    gone = driver.execute_script("return getComputedStyle(document.getElementById('lost')).display") == "none"
    check(driver.execute_script("return !!window.brickNotReloaded") and gone and is_sand(sand) and is_blue(hire),
          f"given back, the picture is made again in place: sand {tuple(round(v) for v in sand)}, "
          f"the hire button {tuple(round(v) for v in hire)}, no reload")
    check(s["save"]["worker2"] == hired["save"]["worker2"] and s["save"]["brickPointIndex"] >= hired["save"]["brickPointIndex"],
          f"a hire, then a lost WebGL context: {s['save']['worker2']} hired (want {hired['save']['worker2']}), "
          f"{s['save']['brickPointIndex']} bricks laid (had {hired['save']['brickPointIndex']})")


def step_background_pays(driver, site):
    """80 s with the page in the background pays the break at the return, with the card. The page's
    calendar clock is moved on 80 s while it is hidden (Date.now, which the game's calendar reads):
    the time away is data to the game, so the test feeds it instead of waiting."""
    browser.put_save(driver, site.url, RICH)
    driver.get(site.url)
    # The crew's pace is measured over 20 s of work before a break pays anything.
    s = browser.wait_for(driver, lambda s: s["time"] >= 22, timeout=60, what="22 s of play")
    driver.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "frozen"})  # hidden, then frozen
    driver.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "active"})
    hidden = browser.state(driver)
    driver.execute_script("const now = Date.now.bind(Date); Date.now = () => now() + 80000;")
    driver.execute_cdp_cmd("Emulation.setFocusEmulationEnabled", {"enabled": True})
    back = browser.wait_for(driver, lambda s: s["frames"] > hidden["frames"] + 5, timeout=10, what="frames after the return")
    laid = back["save"]["brickPointIndex"] - hidden["save"]["brickPointIndex"]
    check(back["awayCard"] and back["awayBricks"] >= 20 and laid >= back["awayBricks"],
          f"80 s in the background pays the break: the card {'shows' if back['awayCard'] else 'is not shown'}, "
          f"{back['awayBricks']} bricks paid, {laid} laid since the page was hidden ({s['time']:.0f} s of play before)")


# The three bottom buttons, in CSS pixels, and the same in the device pixels of a screenshot.
BUTTONS = {"hire": HIRE, "merge": (180, 565), "income": (298, 565)}


def hand_over(rows):
    """The button the guide's hand is drawn over (its skin colour fills part of the button), or None."""
    found = None
    for name, (x, y) in BUTTONS.items():
        n = 0
        for yy in range(2 * y - 110, 2 * y + 110, 2):
            for xx in range(2 * x - 100, 2 * x + 100, 2):
                r, g, b = rows[yy][xx]
                n += abs(r - 255) + abs(g - 219) + abs(b - 178) < 40
        if n > 500:
            found = name
    return found


def step_guided_start(site, work):
    """A new player's guided start in a profile of its own: money enough for every step (a save put
    before the first start), the first four taps, then each button as the hand shows it. The phone
    buzzes for each purchase (navigator.vibrate, listened to here), and a browser without it plays on."""
    profile = browser.fresh_dir(work, "guided")
    driver = browser.chromium(profile)
    shot = os.path.join(work, "guide.png")
    listen = ("window.brickBuzzes = [];"
              "Object.defineProperty(navigator, 'vibrate', {configurable: true,"
              " value: function(ms) { window.brickBuzzes.push(ms); return true; }});")

    def shown():
        browser.screenshot(driver, shot)
        return hand_over(browser.read_png(shot)[2])

    try:
        browser.put_save(driver, site.url, json.dumps({"totalMoney": 1000, "tapIndex": 0}))
        driver.get(site.url)
        browser.wait_for(driver, lambda s: s["frames"] >= 10, what="the new player's page")
        driver.execute_script(listen)
        check(shown() is None, "a new player first sees the tap hint alone")
        for _ in range(4):
            browser.touch(driver, 180, 330)
            time.sleep(0.15)
        time.sleep(1.0)
        check(shown() == "hire", "after four taps the hand shows HIRE")
        # Hire twice (three of a tier), merge, raise the income: the hand moves on after each.
        for press, then in (("hire", None), ("hire", "merge"), ("merge", "income"), ("income", None)):
            browser.touch(driver, *BUTTONS[press])
            time.sleep(1.6)
            check(shown() == then, f"after {press} the hand shows {then or 'nothing'}")
        buzzes = driver.execute_script("return window.brickBuzzes")
        check(buzzes.count(25) == 4, f"each of the four purchases buzzed the phone: {buzzes}")
        browser.wait_for(driver, lambda s: not s["pushPending"], timeout=10, what="the push to IndexedDB")
        kept = browser.saved_file(driver, site.url, "guide.json")
        check(kept is not None and json.loads(kept) == {"hire": True, "merge": True, "income": True},
              f"the guide's progress is kept beside the save: {kept}")
        driver.refresh()
        browser.wait_for(driver, lambda s: s["frames"] >= 60, what="the reloaded page")
        check(shown() is None, "after a reload the guide does not return")
        # A browser without vibration: the purchase is made, and nothing goes wrong.
        driver.execute_script("Object.defineProperty(navigator, 'vibrate', {configurable: true, value: undefined});")
        before = browser.state(driver)["save"]["worker2"]
        browser.touch(driver, *HIRE)
        after = browser.wait_for(driver, lambda s: s["save"]["worker2"] == before + 1, timeout=10,
                                 what="a hire without vibration")
        check(after["frames"] > 0, "without vibration a purchase still goes through")
        logs = [e["message"] for e in driver.get_log("browser")
                if e["level"] == "SEVERE" and "/favicon.ico" not in e["message"]]
        check(not logs, "no errors in the guided page's console" + "".join("\n     " + m for m in logs))
    finally:
        driver.quit()


def step_offline_start(driver, site):
    driver.set_script_timeout(30)
    cached = driver.execute_async_script(
        "const done = arguments[0];"
        "navigator.serviceWorker.ready.then(r => caches.keys().then(k => done(!!r.active && k.length > 0)));")
    check(cached, "the service worker keeps the build")
    want = browser.state(driver)["save"]
    site.close()
    driver.refresh()
    s = browser.wait_for(driver, lambda s: s["frames"] >= 10, timeout=20, what="a start without the server")
    check(s["save"]["worker2"] == want["worker2"] and s["save"]["sellIndex"] == want["sellIndex"],
          "the game starts offline, with its save")
    # The music, turned on earlier and fetched once, is kept for offline starts too (a touch lets the
    # page play sound).
    browser.touch(driver, 180, 330)
    try:
        browser.wait_for(driver, lambda s: s["musicPlaying"], timeout=15, what="the music offline")
    except AssertionError as e:
        print("     " + str(e))
    check(browser.state(driver)["musicPlaying"], "and the music plays offline")
    # Without the kept copy (as for a player who turned the music on while offline), a start offline
    # plays on in silence, with one line of its own about the music (the browser adds its own about the
    # failed request).
    driver.get_log("browser")  # what came before is judged at the end
    driver.set_script_timeout(20)
    driver.execute_async_script(
        "const [path, done] = arguments;"
        "caches.keys().then(k => Promise.all(k.map(n => caches.open(n).then(c => c.delete(path))))).then(done);",
        "assets/audio/MusicLoop.wav")
    driver.refresh()
    s = browser.wait_for(driver, lambda s: s["shownAtMs"] > 0 and s["frames"] >= 60, timeout=20,
                         what="an offline start without the music")
    time.sleep(1.0)
    logs = driver.get_log("browser")
    said = [e["message"] for e in logs if "[late]" in e["message"]]
    errors = [e["message"] for e in logs if e["level"] == "SEVERE" and "MusicLoop.wav" not in e["message"]
              and "/favicon.ico" not in e["message"]]
    s = browser.state(driver)
    check(not s["musicPlaying"] and len(said) == 1 and not errors and s["frames"] >= 60,
          f"offline without the music's copy the game plays on in silence, saying so once: {said + errors}")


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
        step_music_when_asked(driver)
        step_touches(driver)
        step_viewport_changes(driver, work)
        hidden = step_hidden_page_saves(driver, site, hired)
        driver = step_reload_and_restart(driver, site, work, profile, hidden)
        step_damaged_save(driver, site, work)
        driver = step_purchases_survive_leaving(driver, site, profile)
        step_background_pays(driver, site)
        step_safe_area(driver, work)
        step_guided_start(site, work)
        step_offline_start(driver, site)
        # (The test's own visits to a file of the site ask for a favicon the site has no need of.)
        logs = [e["message"] for e in driver.get_log("browser")
                if e["level"] == "SEVERE" and "/favicon.ico" not in e["message"]]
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
