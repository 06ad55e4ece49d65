#!/usr/bin/env python3
"""Checks the layer order of the top CMakeLists.txt: a module may use only modules listed before it.

Fails when a module's CMake links a target of a module listed after it, adds another module's
folder to an include path, or when a source includes a public header of a module listed after it.
Also fails when a shipped library's include/ folder declares a testing namespace, and when a
console module links the service stand-in's library outside its tests (the stand-in is outside
the console; its callers share only the interface module). The console host is the one program
that runs the stand-in embedded, so it may link it too.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}
# The stand-in of the protection service and the libraries that only it and tests may link.
STAND_IN = "service"
STAND_IN_TARGETS = {"service"}
# The modules besides the stand-in itself that may link it outside their tests.
STAND_IN_USERS = {STAND_IN, "host"}


def modules_in_order():
    text = (ROOT / "CMakeLists.txt").read_text()
    match = re.search(r"set\(CONSOLE_MODULES(.*?)\)", text, re.S)
    if not match:
        sys.exit("check_layers: no set(CONSOLE_MODULES ...) in CMakeLists.txt")
    body = re.sub(r"#[^\n]*", "", match.group(1))
    return [m for m in body.split() if (ROOT / m / "CMakeLists.txt").exists()]


def cmake_text(module):
    return re.sub(r"#[^\n]*", "", (ROOT / module / "CMakeLists.txt").read_text())


def targets_of(module):
    return set(re.findall(r"add_library\(\s*([A-Za-z0-9_]+)", cmake_text(module)))


def header_roots_of(module):
    """The first path components under which other code includes the module's headers."""
    roots = set()
    for folder in (ROOT / module / "include", ROOT / module / "testing" / "include"):
        if folder.is_dir():
            roots.update(p.name for p in folder.iterdir() if p.is_dir())
    return roots


def linked_names(text):
    names = []
    for call in re.findall(r"(?:target_link_libraries|module_tests)\((.*?)\)", text, re.S):
        names.extend(re.findall(r"[A-Za-z0-9_:]+", call))
    return names


def main():
    order = modules_in_order()
    rank = {module: i for i, module in enumerate(order)}
    target_owner = {}
    for module in order:
        for target in targets_of(module):
            target_owner[target] = module
    root_owner = {}
    for module in order:
        for root in sorted(header_roots_of(module)):
            root_owner.setdefault(root, module)

    problems = []
    for module in order:
        text = cmake_text(module)
        if module not in STAND_IN_USERS:
            for call in re.findall(r"target_link_libraries\((.*?)\)", text, re.S):
                for name in re.findall(r"[A-Za-z0-9_:]+", call):
                    if name in STAND_IN_TARGETS:
                        problems.append(f"{module}/CMakeLists.txt links {name}, the service "
                                        "stand-in; only its tests may")
        for name in linked_names(text):
            owner = target_owner.get(name)
            if owner is not None and rank[owner] > rank[module]:
                problems.append(f"{module}/CMakeLists.txt links {name} of {owner}, listed after it")
        for call in re.findall(r"target_include_directories\((.*?)\)", text, re.S):
            for other in order:
                if other != module and re.search(r"/" + re.escape(other) + r"(/|\b)", call):
                    problems.append(f"{module}/CMakeLists.txt adds a folder of {other} to an "
                                    "include path; use its targets")

        # A module's folder may hold another module's folder; those files are the other's.
        nested = [ROOT / other for other in order if other.startswith(module + "/")]
        for path in sorted((ROOT / module).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            if any(folder in path.parents for folder in nested):
                continue
            relative = path.relative_to(ROOT)
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                include = re.match(r'\s*#\s*include\s*"([^"/]+)/', line)
                if not include:
                    continue
                owner = root_owner.get(include.group(1))
                if owner is not None and rank[owner] > rank[module]:
                    problems.append(f"{relative}:{number} includes a header of {owner}, "
                                    "listed after its module")
            if "include" in relative.parts and re.search(
                    r"namespace\s+[A-Za-z0-9_:]*\btesting\b", path.read_text(errors="replace")):
                if "testing" not in relative.parts:
                    problems.append(f"{relative} declares a testing namespace in a shipped header")

    if problems:
        print("Layer check failed (order: " + " < ".join(order) + "):")
        for problem in problems:
            print("  " + problem)
        sys.exit(1)
    print("Layer check passed: " + " < ".join(order))


if __name__ == "__main__":
    main()
