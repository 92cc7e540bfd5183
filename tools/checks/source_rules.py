#!/usr/bin/env python3
"""Rules the app's sources keep, checked over the whole tree.

- Layers: a file includes headers only from its own folder and from the
  folders its library names in its CMakeLists.txt (DEPS, PRIVATE_DEPS, and
  for tests and test helpers TEST_DEPS), directly or through them. A lower
  layer that includes a higher one links against nothing that provides it,
  and a cycle between libraries starts that way.
- Size: no source file under the app's library folders is longer than 800
  lines, so every file can be read whole. Test programs (*_test.cpp) are
  left out: a table of cases reads top to bottom and is split by what it
  tests, not by its length. Their helpers (testing/) and demos count.

Usage: source_rules.py <source root>. Prints each breach and exits 1 if
there is any.
"""
import os
import re
import sys

MAX_LINES = 800
# The folders of the app's libraries, read from the top CMakeLists.txt's
# APP_FOLDERS; the ones beside the app (tools, tests, fuzz, bench) hold
# programs rather than layers and are left out.
BESIDE_THE_APP = ("tools/", "tests/", "fuzz", "bench")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def app_folders(root):
    text = open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8").read()
    m = re.search(r"set\(APP_FOLDERS(.*?)\)", text, re.S)
    folders = m.group(1).split() if m else []
    return [f for f in folders if not f.startswith(BESIDE_THE_APP)
            and os.path.exists(os.path.join(root, f, "CMakeLists.txt"))]


def libraries(root, folders):
    """folder -> (target, deps, test deps), from each folder's app_library()."""
    out = {}
    for folder in folders:
        text = open(os.path.join(root, folder, "CMakeLists.txt"), encoding="utf-8").read()
        text = re.sub(r"#.*", "", text)
        m = re.search(r"app_library\(\s*(\w+)(.*?)\)", text, re.S)
        if not m:
            continue
        words = m.group(2).split()
        lists = {"DEPS": [], "PRIVATE_DEPS": [], "TEST_DEPS": [], "LABEL": []}
        current = None
        for w in words:
            if w in lists:
                current = w
            elif current:
                lists[current].append(w)
        out[folder] = (m.group(1), lists["DEPS"] + lists["PRIVATE_DEPS"], lists["TEST_DEPS"])
    return out


def closure(start, edges):
    seen, todo = set(), list(start)
    while todo:
        t = todo.pop()
        if t in seen:
            continue
        seen.add(t)
        todo.extend(edges.get(t, ()))
    return seen


def owner(path, folders):
    """The library folder a repository path belongs to (the longest match)."""
    best = None
    for f in folders:
        if path.startswith(f + "/") and (best is None or len(f) > len(best)):
            best = f
    return best


def is_test_side(rel):
    name = os.path.basename(rel)
    return (name.endswith("_test.cpp") or "/testing/" in rel or "/testdata/" in rel
            or "/demo/" in rel)


def sources(root, folder, folders):
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
        rel_dir = os.path.relpath(dirpath, root)
        # A nested library folder is checked as its own.
        dirnames[:] = [d for d in dirnames if os.path.join(rel_dir, d) not in folders]
        for name in filenames:
            if name.endswith((".cpp", ".h", ".c")):
                yield os.path.join(rel_dir, name)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    folders = app_folders(root)
    libs = libraries(root, folders)
    target_of = {folder: lib[0] for folder, lib in libs.items()}
    # Top folders that hold libraries (platform/, store/, chat/): a header
    # there outside every library belongs to no layer at all.
    groups = {f.split("/")[0] + "/" for f in folders}
    edges = {lib[0]: lib[1] for lib in libs.values()}
    breaches = []
    for folder, (target, deps, test_deps) in sorted(libs.items()):
        allowed = closure([target], edges)
        allowed_in_tests = closure([target] + test_deps, edges)
        for rel in sorted(sources(root, folder, folders)):
            test_side = is_test_side(rel)
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
            if not rel.endswith("_test.cpp") and len(lines) > MAX_LINES:
                breaches.append(f"{rel}: {len(lines)} lines, more than {MAX_LINES}")
            for number, line in enumerate(lines, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                included = owner(m.group(1), folders)
                if included is None:
                    if m.group(1).startswith(tuple(groups)):
                        breaches.append(f"{rel}:{number}: includes {m.group(1)}, "
                                        "which lies in no library")
                    continue
                if included == folder:
                    continue
                if target_of.get(included) not in (allowed_in_tests if test_side else allowed):
                    breaches.append(f"{rel}:{number}: includes {m.group(1)}, from {included}, "
                                    f"which {target} does not depend on")
    for b in breaches:
        print(b)
    if breaches:
        print(f"{len(breaches)} breaches of the source rules")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
