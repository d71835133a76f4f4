#!/usr/bin/env python3
"""The rules the layers keep, checked over the source tree (run by CTest as layer_rules):

1. engine/ includes nothing of game/, content/ or app/.
2. A private header (*_internal.h) is included only by files in its own folder.
3. Every message goes through engine::Log: no stderr, std::cerr or printing to stderr in engine/,
   game/, content/ or app/ outside engine/core/log.cpp.
4. engine/ names none of the game's concepts, in code or in comments: it speaks of meshes, batches,
   objects and agents. The project's own prefix and name (brick_, BRICK_, "Brick Crew") are not the
   game's bricks.
5. An engine/ file over 800 lines opens with an index of its sections (numbered comment lines).
6. app/'s files include each other without a circle, a file and its header counting as one (headless.cpp
   including windowed.h while windowed.h includes headless.h is one): the entry, the shared run
   module and the front ends build on each other in one direction.

Prints each breach as file:line: rule, and exits 1 if there is any.
    tests/layers/check_layers.py [SOURCE_ROOT]
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")
# Trees of our own code; third_party/ is kept as it came.
OWN_TREES = ("engine", "game", "content", "app", "tests", "bench", "tools", "web")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
UPPER_LAYERS = ("game/", "content/", "app/")
STDERR = re.compile(r"\bstderr\b|std::cerr|std::clog")
LOG_FILE = "engine/core/log.cpp"
# The trees of the program itself, whose every message goes through the log (tests, benchmarks and
# tools print their own).
LOGGED_TREES = ("engine", "game", "content", "app")
# The game's concepts, as words or as parts of names (isWorker, kBrickSize, PaintBill).
CONCEPT_WORDS = {
    "brick", "bricks", "worker", "workers", "crew", "crews", "money", "bill", "bills", "popup", "popups",
    "truck", "trucks", "income", "sell", "sale", "upgrade", "upgrades", "payout", "payouts", "coin",
    "coins", "banknote", "banknotes", "katman",
}
# Names the game gives its content, whole.
CONCEPT_NAMES = {"isMerge", "isIncome", "isWorker", "isIdle", "GameData", "sellIndex", "brickPointIndex"}
# The project's prefix and name: a C symbol, a macro, a page's element or storage key, the window title.
PROJECT_NAME = re.compile(r"(?<![A-Za-z])[Bb]rick(?=[_-])|\bBRICK_|\b[Bb]rick ?[Cc]rew\b|\bbrick(?:Storage|AudioState|LateFile)\b")
LONG_FILE = 800
INDEX_LINE = re.compile(r"^//\s+\d+\.\s")
NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
# The tree whose includes may not run in a circle.
ACYCLIC_TREE = "app/"
SUBWORD = re.compile(r"[A-Z]+(?![a-z])|[A-Z]?[a-z]+")


def sources(root, tree):
    for folder, dirs, files in os.walk(os.path.join(root, tree)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES) or name == "CMakeLists.txt":
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root).replace(os.sep, "/"), path


def code_of(line, in_block):
    """The line without its comments (and whether a block comment runs on). String literals stay."""
    out, i, n = [], 0, len(line)
    in_string = None
    while i < n:
        if in_block:
            end = line.find("*/", i)
            if end < 0:
                return "".join(out), True
            i, in_block = end + 2, False
            continue
        c = line[i]
        if in_string:
            out.append(c)
            if c == "\\" and i + 1 < n:
                out.append(line[i + 1])
                i += 2
                continue
            if c == in_string:
                in_string = None
        elif c in "\"'":
            in_string = c
            out.append(c)
        elif line.startswith("//", i):
            break
        elif line.startswith("/*", i):
            in_block = True
            i += 2
            continue
        else:
            out.append(c)
        i += 1
    return "".join(out), in_block


def concepts_in(text):
    """The game's concepts named in a piece of code or comment, in order."""
    found = []
    for name in NAME.findall(PROJECT_NAME.sub(" ", text)):
        if name in CONCEPT_NAMES:
            found.append(name)
            continue
        found += [w for w in SUBWORD.findall(name) if w.lower() in CONCEPT_WORDS]
    return found


def unit_of(path):
    """A file and its header are one unit: app/headless.cpp and app/headless.h are app/headless."""
    return os.path.splitext(path)[0]


def include_circles(edges):
    """The circles among units, one breach each. `edges` maps (unit, included unit) to the first
    (file, line) that includes it. Strongly connected parts (Tarjan's), each shown as one circle."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, on_stack, stack, parts = {}, {}, set(), [], []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = set()
            while True:
                w = stack.pop()
                on_stack.discard(w)
                part.add(w)
                if w == v:
                    break
            if len(part) > 1:
                parts.append(part)

    for v in sorted(graph):
        if v not in index:
            visit(v)
    breaches = []
    for part in parts:
        # 1. A circle through the part's first unit: a shortest way back to it inside the part.
        start = min(part)
        paths, queue, circle = {start: [start]}, [start], None
        while queue and circle is None:
            v = queue.pop(0)
            for w in sorted(graph[v] & part):
                if w == start:
                    circle = paths[v] + [start]
                    break
                if w not in paths:
                    paths[w] = paths[v] + [w]
                    queue.append(w)
        # 2. Told at the include that leaves the first unit.
        rel, number = edges[(circle[0], circle[1])]
        names = " -> ".join(os.path.basename(u) for u in circle)
        if len(part) > len(circle) - 1:
            names += " (tied in with " + ", ".join(os.path.basename(u) for u in sorted(part - set(circle))) + ")"
        breaches.append(f"{rel}:{number}: include circle among app/ files: {names}")
    return breaches


def check(root):
    breaches = []
    app_edges = {}
    for tree in OWN_TREES:
        for rel, path in sources(root, tree):
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.read().split("\n")
            if tree == "engine" and len(lines) > LONG_FILE:
                opening = []
                for line in lines:
                    if not line.startswith("//"):
                        break
                    opening.append(line)
                if sum(1 for line in opening if INDEX_LINE.match(line)) < 2:
                    breaches.append(f"{rel}:1: {len(lines)} lines without an index of its sections at the top")
            in_block = False
            for number, line in enumerate(lines, 1):
                code, in_block = code_of(line, in_block)
                m = INCLUDE.match(code)
                if m:
                    target = m.group(1)
                    if tree == "engine" and target.startswith(UPPER_LAYERS):
                        breaches.append(f"{rel}:{number}: engine/ includes {target}")
                    if target.endswith("_internal.h") and os.path.dirname(target) != os.path.dirname(rel):
                        breaches.append(f"{rel}:{number}: private header {target} included outside its folder")
                    if rel.startswith(ACYCLIC_TREE) and target.startswith(ACYCLIC_TREE):
                        edge = (unit_of(rel), unit_of(target))
                        if edge[0] != edge[1]:
                            app_edges.setdefault(edge, (rel, number))
                if tree in LOGGED_TREES and rel != LOG_FILE and STDERR.search(code):
                    breaches.append(f"{rel}:{number}: writes to stderr itself; use engine::Log")
                if tree == "engine":
                    named = concepts_in(line)
                    if named:
                        breaches.append(f"{rel}:{number}: names the game's {', '.join(sorted(set(named)))}")
    return breaches + include_circles(app_edges)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    breaches = check(os.path.abspath(root))
    for b in breaches:
        print(b)
    if breaches:
        print(f"{len(breaches)} breach(es) of the layer rules")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
