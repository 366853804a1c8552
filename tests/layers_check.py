#!/usr/bin/env python3
"""Fails when a module depends on one above it.

The order is the build's own: CORVANE_MODULES in the top CMakeLists.txt for
src/, the folder loop of plugin/CMakeLists.txt for the plug-in. A file of a
module (its tests/ folders aside, which may borrow a higher module's test
database) includes only headers of modules at or below it, and a module's
CMake DEPS name only modules below it.

Usage: layers_check.py [REPOSITORY_ROOT]   (default: this file's repository)
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s*["<]([^/">]+)/')


def order(cmake_file, pattern):
    match = re.search(pattern, cmake_file.read_text(), re.S)
    if not match:
        sys.exit(f"layers_check: no module order found in {cmake_file}")
    return match.group(1).split()


def check(base, names, target_prefix, problems):
    rank = {name: i for i, name in enumerate(names)}
    for name in names:
        folder = base / name
        if not folder.is_dir():
            continue
        cmake = folder / "CMakeLists.txt"
        if cmake.is_file():
            match = re.search(r"corvane_(?:module|plugin)\(\s*\S+\s+DEPS([^)]*)\)", cmake.read_text())
            for dep in (match.group(1).split() if match else []):
                dep = dep.removeprefix(target_prefix)
                if dep in rank and rank[dep] >= rank[name]:
                    problems.append(f"{cmake}: {name} links {dep}, which is not below it")
        for path in sorted(folder.rglob("*")):
            if not path.is_file() or path.suffix not in (".h", ".cpp", ".def", ".inc"):
                continue
            if "tests" in path.relative_to(folder).parts:
                continue
            for line_number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if match and match.group(1) in rank and rank[match.group(1)] > rank[name]:
                    problems.append(f"{path}:{line_number}: {name} includes {match.group(1)}/, which stands above it")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[1])
    problems = []
    modules = order(root / "CMakeLists.txt", r"set\(CORVANE_MODULES\s+([^)]*)\)")
    check(root / "src", modules, "", problems)
    plugin_cmake = root / "plugin" / "CMakeLists.txt"
    if plugin_cmake.is_file():
        check(root / "plugin", order(plugin_cmake, r"foreach\(p\s+([^)]*)\)"), "plugin_", problems)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"layers_check: {len(modules)} modules and the plug-in's folders depend only downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
