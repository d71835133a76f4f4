#!/usr/bin/python3
"""The same game on every platform: the navigation mesh each build bakes has the same bytes, and a
seeded hour of autoplay headless, by the desktop build and by the web build under node, prints the
same summary line, the same state checksum every game second, and leaves a byte-identical
"GameData.txt".

  tests/web/same_results_test.py --native build/app/brickcrew --wasm build-web/app/brickcrew_node.js
                                 [--node node] [--seconds 3600] [--seed 5] [--monkey]

Skips (exit 77) when the desktop build is not there to compare with.
"""
import argparse
import os
import subprocess
import sys
import tempfile


def run(command, data_dir):
    out = subprocess.run(command + ["--data-dir", data_dir], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True, timeout=900)
    if out.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed ({out.returncode}): {out.stderr[-2000:]}")
    lines = out.stdout.splitlines()
    checksums = [l for l in lines if l.startswith("checksum ")]
    summary = [l for l in lines if l.startswith("{")]
    with open(os.path.join(data_dir, "GameData.txt"), "rb") as f:
        save = f.read()
    return checksums, summary[-1] if summary else "", save


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native", required=True)
    parser.add_argument("--wasm", required=True)
    parser.add_argument("--node", default="node")
    parser.add_argument("--seconds", type=float, default=3600)
    parser.add_argument("--seed", type=int, default=5)
    parser.add_argument("--monkey", action="store_true", help="the monkey player (drags, every button)")
    args = parser.parse_args()
    if not os.access(args.native, os.X_OK):
        print(f"SKIP: no desktop build at {args.native} to compare with")
        return 77
    game = ["--headless", "--autoplay", "--seed", str(args.seed), "--seconds", str(args.seconds), "--checksums"]
    if args.monkey:
        game.append("--monkey")
    with tempfile.TemporaryDirectory(prefix="brick_same_") as work:
        native = run([args.native] + game, os.path.join(work, "native"))
        wasm = run([args.node, args.wasm] + game, os.path.join(work, "wasm"))
    failures = 0
    # Each build bakes its mesh into <build>/assets beside <build>/app.
    meshes = []
    for exe in (args.native, args.wasm):
        path = os.path.join(os.path.dirname(os.path.abspath(exe)), "..", "assets", "navmesh.bin")
        with open(path, "rb") as f:
            meshes.append(f.read())
    if meshes[0] != meshes[1]:
        failures += 1
        print(f"FAIL the baked navigation meshes differ ({len(meshes[0])} and {len(meshes[1])} bytes)")
    else:
        print(f"ok   the same baked navigation mesh ({len(meshes[0])} bytes)")
    first = next((i for i, (a, b) in enumerate(zip(native[0], wasm[0])) if a != b), None)
    if first is not None or len(native[0]) != len(wasm[0]):
        failures += 1
        at = native[0][first] if first is not None else f"after {min(len(native[0]), len(wasm[0]))} lines"
        print(f"FAIL the state checksums part at {at} (desktop) / "
              f"{wasm[0][first] if first is not None else ''} (web)")
    else:
        print(f"ok   the same state checksum every game second ({len(native[0])} seconds)")
    if native[1] != wasm[1] or not native[1]:
        failures += 1
        print(f"FAIL the summary lines differ:\n  desktop {native[1]}\n  web     {wasm[1]}")
    else:
        print(f"ok   the same summary line: {native[1]}")
    if native[2] != wasm[2]:
        failures += 1
        print(f"FAIL GameData.txt differs:\n  desktop {native[2]!r}\n  web     {wasm[2]!r}")
    else:
        print(f"ok   byte-identical GameData.txt ({len(native[2])} bytes)")
    print(f"same results: {4 - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
