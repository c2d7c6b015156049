#!/usr/bin/env python3
"""tools/check-module-graph on small trees: each fault it exists to catch makes it fail and name
the file behind the arrow; a tree that only depends downward passes."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TOOL = Path(__file__).resolve().parents[2] / "tools" / "check-module-graph"

# A tree that depends only downward: engine <- mission <- enemies <- player <- menus <- app.
CLEAN = {
    "engine/core/Object.h": "",
    "engine/core/CMakeLists.txt": "holdfast_library(hf_core SOURCES Object.cpp)\n",
    "engine/data/Loader.h": '#include "engine/core/Object.h"\n',
    "mission/Seams.h": '#include "engine/data/Loader.h"\n',
    "mission/CMakeLists.txt": "holdfast_library(hf_mission SOURCES A.cpp DEPS hf_core)\n",
    "enemies/Waves.cpp": '#include "mission/Seams.h"\n',
    "player/Aim.cpp": '#include "enemies/Waves.h"\n#include "mission/Seams.h"\n',
    "menus/Hud.cpp": '#include "player/Aim.h"\n',
    "menus/CMakeLists.txt": "holdfast_library(hf_menus SOURCES Hud.cpp DEPS hf_mission)\n",
    "app/main.cpp": '#include "menus/Hud.h"\n',
    "account/sso/Auth.cpp": '#include "account/http/Client.h"\n',
    "account/http/Client.h": "",
}

# name: (files added to the clean tree, text the failure must show)
FAULTS = {
    "include up the layers": ({"mission/Level.cpp": '#include "menus/Hud.h"\n'},
                              "mission -> menus: an arrow up the layers (mission/Level.cpp)"),
    "link up the layers": ({"enemies/CMakeLists.txt": "holdfast_library(hf_enemies SOURCES W.cpp\n  DEPS hf_menus)\n"},
                           "enemies -> menus: an arrow up the layers (enemies/CMakeLists.txt links hf_menus)"),
    "__has_include counts": ({"player/Opt.cpp": '#if __has_include("menus/Hud.h")\n#endif\n'},
                             "player -> menus"),
    "cycle within a layer": ({"account/http/Sign.cpp": '#include "account/sso/Auth.h"\n'},
                             "a cycle: account/http -> account/sso -> account/http"),
    "engine uses the game": ({"engine/core/Hook.cpp": '#include "mission/Seams.h"\n'},
                             "engine/core -> mission: the engine uses the game (engine/core/Hook.cpp)"),
    "engine cycle": ({"engine/core/Back.h": '#include "engine/data/Loader.h"\n'},
                     "a cycle: engine/core -> engine/data -> engine/core"),
    "folder in no layer": ({"weapons/Gun.cpp": ""}, "weapons/ is in no layer"),
}


def run(files):
    with tempfile.TemporaryDirectory() as d:
        for rel, text in files.items():
            p = Path(d) / rel
            p.parent.mkdir(parents=True, exist_ok=True)
            p.write_text(text)
        r = subprocess.run([sys.executable, str(TOOL), "--root", d, "--print"], capture_output=True, text=True)
        return r.returncode, r.stdout, r.stderr


class ModuleGraphTest(unittest.TestCase):
    def test_a_downward_tree_passes_and_prints_its_layers(self):
        code, out, err = run(CLEAN)
        self.assertEqual(code, 0, err)
        self.assertIn("no cycle, no arrow upward", out)
        self.assertRegex(out, r"menus/\s+-> mission, player")
        # the top layer is printed first
        self.assertLess(out.index("app/"), out.index("mission/"))

    def test_each_fault_fails_and_names_its_file(self):
        for name, (extra, shown) in FAULTS.items():
            with self.subTest(name):
                code, _, err = run({**CLEAN, **extra})
                self.assertEqual(code, 1, name)
                self.assertIn(shown, err)


if __name__ == "__main__":
    unittest.main()
