#!/usr/bin/env python3
"""The layer checker on a small planted tree: every rule finds its breach, and what is allowed passes."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402


def plant(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


class CheckLayers(unittest.TestCase):
    def breaches(self, files):
        with tempfile.TemporaryDirectory() as root:
            plant(root, files)
            return check_layers.check(root)

    def test_a_clean_tree_passes(self):
        self.assertEqual(self.breaches({
            "engine/core/log.cpp": '#include <cstdio>\nvoid L() { std::fprintf(stderr, "x"); }\n',
            "engine/audio/audio_internal.h": "#pragma once\n",
            "engine/audio/device.cpp": '#include "engine/audio/audio_internal.h"\n',
            "game/a.cpp": '#include "engine/core/log.h"\n// stderr in a comment is fine\n',
            "engine/render/r.cpp": '/* std::cerr\n stderr */ int x;\n#include "engine/core/log.h"\n',
            # The project's prefix and name are not the game's bricks; the game may name its own.
            "engine/core/m.cpp": 'extern "C" float brick_sinf(float);\n#define BRICK_X 1\nvoid _brick_hidden();\n',
            "engine/platform/w.h": 'const char* title = "Brick Crew"; // brick-safe-area, brickcrew\n',
            "game/view/v.cpp": 'const float kBrickSize = 0.5f; // the crew\'s money popups\n',
            "engine/nav/long.cpp": "// In sections:\n//   1. one\n//   2. two\n" + "int x;\n" * 900,
            "game/long.cpp": "int x;\n" * 900,
            # app/ in one direction: the entry over the front ends over the shared run module; a file
            # includes its own header, and a header may be included from many places.
            "app/main.cpp": '#include "app/headless.h"\n#include "app/run.h"\n#include "app/windowed.h"\n',
            "app/headless.h": '#include "app/options.h"\n',
            "app/headless.cpp": '#include "app/headless.h"\n#include "app/run.h"\n#include "app/game_loop.h"\n',
            "app/windowed.h": '#include "app/options.h"\n',
            "app/windowed.cpp": '#include "app/windowed.h"\n#include "app/run.h"\n#include "app/game_loop.h"\n',
            "app/run.h": '#include "app/options.h"\n',
            "app/run.cpp": '#include "app/run.h"\n',
            # Outside app/ a loop of includes is not this rule's.
            "game/a/x.h": '#include "game/a/y.h"\n',
            "game/a/y.h": '#include "game/a/x.h"\n',
        }), [])

    def test_each_rule_finds_its_breach(self):
        cases = [
            ("engine/render/view.cpp", '#include "game/state/game_manager.h"\n', "engine/ includes game/"),
            ("engine/core/a.h", '#  include "content/game_world.h"\n', "engine/ includes content/"),
            ("engine/core/b.cpp", '#include "app/options.h"\n', "engine/ includes app/"),
            ("game/input/s.cpp", '#include "engine/audio/audio_internal.h"\n', "private header"),
            ("tests/engine/audio/t.cpp", '#include "engine/audio/audio_internal.h"\n', "private header"),
            ("engine/nav/n.cpp", 'void f() { std::fputs("x", stderr); }\n', "stderr"),
            ("engine/ui/u.cpp", 'void f() { std::cerr << "x"; }\n', "stderr"),
            ("engine/ui/v.cpp", 'void f() { fmt::print(stderr, "x"); }\n', "stderr"),
            ("app/main.cpp", 'int f() { std::fprintf(stderr, "x"); return 2; }\n', "stderr"),
            ("game/state/g.cpp", 'void f() { std::cerr << "x"; }\n', "stderr"),
            ("engine/render/a.cpp", "const glm::vec3 kBrickSize(0.5f);\n", "names the game's Brick"),
            ("engine/render/b.cpp", "std::vector<uint8_t> PaintBill(int w);\n", "names the game's Bill"),
            ("engine/render/c.cpp", 'bool on = a.GetBool("isMerge");\n', "names the game's isMerge"),
            ("engine/render/d.h", "// Movers (crew, truck) cast flattened shadows.\n", "names the game's crew, truck"),
            ("engine/render/e.cpp", "/* laid bricks\n   join */ int x;\n", "names the game's bricks"),
            ("engine/render/CMakeLists.txt", "# Draws the settled bricks' batch.\n", "names the game's bricks"),
            ("engine/core/long.cpp", "// A long file.\n" + "int x;\n" * 900, "without an index"),
        ]
        for rel, text, rule in cases:
            with self.subTest(rel=rel):
                found = self.breaches({rel: text})
                self.assertEqual(len(found), 1, found)
                self.assertIn(rel + ":", found[0])
                self.assertIn(rule, found[0])


    def test_a_circle_of_app_includes_is_one_breach(self):
        # A source and its header are one: headless.cpp -> windowed.h -> headless.h closes a circle.
        two = {
            "app/headless.h": '#include "app/options.h"\n',
            "app/headless.cpp": '#include "app/headless.h"\n#include "app/windowed.h"\n',
            "app/windowed.h": '#include "app/headless.h"\n',
            "app/options.h": "#pragma once\n",
        }
        # A longer one through three files, in headers only.
        three = {
            "app/game_loop.h": '#include "app/headless.h"\n',
            "app/headless.h": '#include "app/replay.h"\n',
            "app/replay.h": '#include "app/game_loop.h"\n',
            "app/main.cpp": '#include "app/replay.h"\n',
        }
        for files, where, circle in [
            (two, "app/headless.cpp:2:", "headless -> windowed -> headless"),
            (three, "app/game_loop.h:1:", "game_loop -> headless -> replay -> game_loop"),
        ]:
            with self.subTest(circle=circle):
                found = self.breaches(files)
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith(where), found)
                self.assertIn("include circle among app/ files: " + circle, found[0])


if __name__ == "__main__":
    unittest.main()
