"""Headless Chromium on the web build, for the browser tests and the web benchmark.

Chromium is driven through Debian's chromedriver (python3-selenium), with its DevTools protocol for
touches. A phone is emulated: 360 x 640 CSS pixels at devicePixelRatio 2, with touch. WebGL 2 runs on
SwiftShader, Chromium's software GPU. The network is not needed: the site is served on 127.0.0.1.
"""
import base64
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def missing():
    """Why the browser cannot run here, or None."""
    for path in (CHROMIUM, CHROMEDRIVER):
        if not os.access(path, os.X_OK):
            return f"{path} is not installed (scripts/deps.sh installs chromium and chromium-driver)"
    try:
        import selenium  # noqa: F401
    except ImportError:
        return "python3-selenium is not installed (scripts/deps.sh installs it)"
    return None


class Site:
    """The site folder served on 127.0.0.1 at a free port, for as long as the object lives."""

    def __init__(self, site_dir):
        self.proc = subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts", "serve_web.py"),
                                      "--dir", site_dir, "--port", "0"],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.url = self.proc.stdout.readline().strip()
        if not self.url.startswith("http://"):
            raise RuntimeError("the server did not start: " + self.proc.stderr.read())

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def chromium(profile, width=360, height=640, ratio=2.0):
    """A headless Chromium on the profile folder `profile` (kept between starts), emulating a phone."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--enable-unsafe-swiftshader", "--user-data-dir=" + profile):
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses its sandbox to root; users are not root
    options.add_experimental_option("mobileEmulation", {
        "deviceMetrics": {"width": width, "height": height, "pixelRatio": ratio, "touch": True}})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


def state(driver):
    """What the page reports (app/web_main.cpp, brick_web_state), or None before the game runs."""
    text = driver.execute_script(
        "return (window.Module && Module.calledRun && Module._brick_web_state)"
        " ? Module.UTF8ToString(Module._brick_web_state()) : null")
    return json.loads(text) if text else None


def wait_for(driver, test, timeout=30.0, what="the page"):
    """Polls state() until test(state) holds; returns that state."""
    end = time.time() + timeout
    last = None
    while time.time() < end:
        last = state(driver)
        if last and test(last):
            return last
        time.sleep(0.05)
    raise AssertionError(f"{what} did not happen within {timeout:.0f} s; last state: "
                         + json.dumps({k: v for k, v in (last or {}).items() if not k.endswith("Ms") and k != "redrawn"}))


def put_save(driver, url, text):
    """Puts `text` as the data folder's GameData.txt into the origin's IndexedDB, where the page reads
    its data folder from at start (emscripten's IDBFS layout), and clears the page's journal. Done from
    another page of the same origin, so no running game writes over it."""
    driver.get(url + "manifest.webmanifest")
    driver.set_script_timeout(20)
    error = driver.execute_async_script("""
        const [text, done] = arguments;
        // The page's journal of its last writes would win over an older IndexedDB: this save is newer.
        Object.keys(localStorage).filter(k => k.startsWith('brickcrew-journal:')).forEach(k => localStorage.removeItem(k));
        const req = indexedDB.open('/BrickCrew', 21);
        req.onupgradeneeded = () => {
          const store = req.result.createObjectStore('FILE_DATA');
          store.createIndex('timestamp', 'timestamp', {unique: false});
        };
        req.onerror = () => done('open: ' + req.error);
        req.onsuccess = () => {
          const tx = req.result.transaction(['FILE_DATA'], 'readwrite');
          const store = tx.objectStore('FILE_DATA');
          const now = new Date();
          store.put({timestamp: now, mode: 16877}, '/BrickCrew');
          store.put({timestamp: now, mode: 33188, contents: new TextEncoder().encode(text)},
                    '/BrickCrew/GameData.txt');
          tx.oncomplete = () => { req.result.close(); done(null); };
          tx.onerror = () => done('write: ' + tx.error);
        };""", text)
    if error:
        raise RuntimeError("cannot put the save: " + error)


def saved_file(driver, url, name="GameData.txt"):
    """The data folder's file as the origin's IndexedDB holds it (what survives the page), or None."""
    driver.set_script_timeout(20)
    return driver.execute_async_script("""
        const [name, done] = arguments;
        const req = indexedDB.open('/BrickCrew');
        req.onerror = () => done(null);
        req.onsuccess = () => {
          const db = req.result;
          if (!db.objectStoreNames.contains('FILE_DATA')) { db.close(); done(null); return; }
          const get = db.transaction(['FILE_DATA']).objectStore('FILE_DATA').get('/BrickCrew/' + name);
          get.onsuccess = () => {
            db.close();
            done(get.result && get.result.contents ? new TextDecoder().decode(get.result.contents) : null);
          };
          get.onerror = () => { db.close(); done(null); };
        };""", name)


def touch(driver, x, y, hold=0.05):
    """A finger down and up at (x, y) CSS pixels, as the phone's touch screen sends it."""
    point = [{"x": x, "y": y, "radiusX": 4, "radiusY": 4, "force": 1, "id": 1}]
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
    time.sleep(hold)
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


def screenshot(driver, path):
    """The page as the phone shows it, at device pixels (PNG)."""
    shot = driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})
    with open(path, "wb") as f:
        f.write(base64.b64decode(shot["data"]))


def fresh_dir(parent, name):
    path = os.path.join(parent, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def read_png(path):
    """(width, height, rows) of an 8-bit RGB or RGBA PNG, rows of (r, g, b) tuples: enough to look at
    the pixels of a screenshot without an imaging library."""
    import struct
    import zlib

    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and color in (2, 6) and interlace == 0, "unsupported PNG"
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, cur = line[0], bytearray(line[1:])
        for i in range(stride):
            a = cur[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                cur[i] = (cur[i] + a) & 255
            elif kind == 2:
                cur[i] = (cur[i] + b) & 255
            elif kind == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(cur[x * channels:x * channels + 3]) for x in range(width)])
        prev = cur
    return width, height, rows


def mean_color(rows, x0, y0, x1, y1):
    """The mean (r, g, b) of the box [x0, x1) x [y0, y1) of device pixels."""
    total, n = [0, 0, 0], 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            for k in range(3):
                total[k] += rows[y][x][k]
            n += 1
    return tuple(t / n for t in total)
