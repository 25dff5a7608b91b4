"""What scripts/tidy.sh runs clang-tidy on: the files of a build, each with the lines findings count on.

    tidy-selection.py BUILD DATABASE --all      every file of the build, every line
    tidy-selection.py BUILD DATABASE BASE       what changed since the git revision BASE
    tidy-selection.py BUILD --choose-base SINCE MAX_FILES

The first two write DATABASE/compile_commands.json (one entry per source file, also for the files a
unity build compiles together; without precompiled-header flags, so clang-tidy reads each file's
own includes) and NUL-separated pairs to stdout: a file to run clang-tidy on, and its -line-filter
(JSON, empty for every line). For a changed file of the build, findings count on its changed lines
and on the changed lines of every changed header; a changed header that is no file of the build is
run through one file that includes it (its own .cpp when there is one, else the first other file
of the build that includes it, directly or through other headers). New, untracked files count
whole. Run from the repository.

--choose-base prints the oldest revision on HEAD's first-parent line back to SINCE whose changes up
to HEAD take at most MAX_FILES runs (SINCE itself when they fit; at least HEAD's first parent), and
tells on stderr which commits that leaves unchecked.
"""

import json
import os
import re
import shlex
import subprocess
import sys

# What a precompiled header adds to a compile command: dropped, since clang cannot read GCC's.
PCH_WORDS = re.compile(r"^(-Winvalid-pch|-fpch-preprocess|-Xclang|-include-pch)$")
UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"', re.MULTILINE)
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def without_pch(words):
    """A compile command without the forced include of a precompiled header."""
    kept, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word == "-include" or word == "-include-pch":
            skip = True
        elif not PCH_WORDS.match(word) and not word.startswith("-include=") and "cmake_pch" not in word:
            kept.append(word)
    return kept


def units_of(build):
    """The build's source files (repository paths) -> compile command words (file last but one)."""
    entries = json.load(open(os.path.join(build, "compile_commands.json")))
    units = {}
    for entry in entries:
        directory = entry["directory"]
        words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        source = os.path.join(directory, entry["file"])
        members = [source]
        # A unity build compiles several files as one: each of them is a file of the build.
        if "/Unity/unity_" in source:
            members = UNITY_INCLUDE.findall(open(source).read())
        for member in members:
            command = [member if word == entry["file"] or word == source else word for word in without_pch(words)]
            units[os.path.relpath(member)] = {"directory": directory, "file": member, "arguments": command}
    return units


def write_database(units, database):
    os.makedirs(database, exist_ok=True)
    with open(os.path.join(database, "compile_commands.json"), "w") as out:
        json.dump(list(units.values()), out)


def included_by():
    """Project file -> the project files that include it with a quoted include (repository paths)."""
    files = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard", "--", "*.cpp", "*.h"],
                           check=True, capture_output=True, text=True).stdout.split()
    includers = {}
    for path in files:
        try:
            text = open(path, errors="replace").read()
        except OSError:
            continue
        for name in QUOTED_INCLUDE.findall(text):
            for candidate in (name, os.path.join(os.path.dirname(path), name)):
                if os.path.isfile(candidate):
                    includers.setdefault(os.path.normpath(candidate), set()).add(path)
                    break
    return includers


def units_including(header, includers, units):
    """The files of the build that include header, directly or through other headers."""
    seen, todo, found = {header}, [header], set()
    while todo:
        for includer in includers.get(todo.pop(), ()):
            if includer in seen:
                continue
            seen.add(includer)
            todo.append(includer)
            if includer in units:
                found.add(includer)
    return found


def changed_lines(base):
    """Changed C++ file -> its changed line ranges ([] for the whole file)."""
    diff = subprocess.run(["git", "diff", "-U0", "--diff-filter=d", "--no-color", base, "--", "*.cpp", "*.h"],
                          check=True, capture_output=True, text=True).stdout
    changed, path = {}, None
    for line in diff.splitlines():
        if line.startswith("+++ "):
            path = line[len("+++ b/"):]
            changed.setdefault(path, [])
        elif path and (hunk := re.match(r"@@ -\S+ \+(\d+)(?:,(\d+))? @@", line)):
            first, count = int(hunk[1]), int(hunk[2] or 1)
            if count:
                changed[path].append([first, first + count - 1])
    # A file whose change only removed lines has nothing to show.
    changed = {path: lines for path, lines in changed.items() if lines}
    untracked = subprocess.run(["git", "ls-files", "--others", "--exclude-standard", "--", "*.cpp", "*.h"],
                               check=True, capture_output=True, text=True).stdout
    for path in untracked.split():
        changed[path] = []
    return changed


def chosen_units(units, changed, includers, quiet=False):
    """The files to run for the changed files: changed files of the build, and one includer per header."""
    chosen = {path for path in changed if path in units}
    for path in changed:
        if path in units:
            continue
        if not path.endswith(".h"):
            if not quiet:
                print(f"tidy: {path} is no file of the build; not checked", file=sys.stderr)
            continue
        candidates = units_including(path, includers, units)
        own = os.path.splitext(path)[0] + ".cpp"
        if candidates & chosen:
            continue  # already seen through a changed file that includes it
        if own in candidates:
            chosen.add(own)
        elif candidates:
            chosen.add(min(candidates))
        elif not quiet:
            print(f"tidy: no file of the build includes {path}; not checked", file=sys.stderr)
    return chosen


def candidate_bases(since):
    """The revisions a check may start from, newest first: HEAD's first parents back to since, then since."""
    line = subprocess.run(["git", "rev-list", "--first-parent", f"{since}..HEAD"],
                          check=True, capture_output=True, text=True).stdout.split()
    bases = []
    for revision in line[:-1]:
        bases.append(subprocess.run(["git", "rev-parse", f"{revision}^"], check=True, capture_output=True,
                                    text=True).stdout.strip())
    return bases + [since]


def choose_base(build, since, max_files):
    """The oldest candidate base whose changes take at most max_files runs; HEAD's first parent at least."""
    units, includers = units_of(build), included_by()
    chosen = None
    for base in candidate_bases(since):
        if chosen is not None and len(chosen_units(units, changed_lines(base), includers, quiet=True)) > max_files:
            print(f"tidy: the changes since {since[:12]} take more than {max_files} files: checking those since "
                  f"{chosen[:12]}; {since[:12]}..{chosen[:12]} is left to scripts/tidy.sh --mark", file=sys.stderr)
            break
        chosen = base
    print(chosen)


def main():
    if sys.argv[2] == "--choose-base":
        choose_base(sys.argv[1], sys.argv[3], int(sys.argv[4]))
        return
    build, database, base = sys.argv[1:4]
    units = units_of(build)
    write_database(units, database)
    if base == "--all":
        for unit in sorted(units):
            sys.stdout.write(f"{unit}\0\0")
        return
    changed = changed_lines(base)
    chosen = chosen_units(units, changed, included_by())
    headers = [path for path in changed if path.endswith(".h")]
    for unit in sorted(chosen):
        filter_ = [{"name": os.path.abspath(path), **({"lines": changed[path]} if changed[path] else {})}
                   for path in sorted({unit, *headers} & changed.keys())]
        sys.stdout.write(f"{unit}\0{json.dumps(filter_, separators=(',', ':'))}\0")


main()
