"""What scripts/tidy.sh runs clang-tidy on: the files of a build, each with the lines findings count on.

    tidy-selection.py BUILD --all       every file of the build, every line
    tidy-selection.py BUILD BASE        what changed since the git revision BASE

Writes NUL-separated pairs to stdout: a file to run clang-tidy on, and its -line-filter (JSON,
empty for every line). For a changed file of the build, findings count on its changed lines and
on the changed lines of every changed header; a changed header that is no file of the build is
run through one file that includes it (its own .cpp when there is one, else one found in the
build's recorded header dependencies). New, untracked files count whole. Run from the repository.
"""

import json
import os
import re
import shlex
import subprocess
import sys


def units_of(build):
    """The build's files (repository paths) and, for each object file (absolute), its source file."""
    entries = json.load(open(os.path.join(build, "compile_commands.json")))
    units, unit_of_object = set(), {}
    for entry in entries:
        source = os.path.relpath(os.path.join(entry["directory"], entry["file"]))
        words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        unit_of_object[os.path.abspath(os.path.join(entry["directory"], words[words.index("-o") + 1]))] = source
        units.add(source)
    return units, unit_of_object


def includers_of(build, unit_of_object):
    """Header (repository path) -> the build's files that include it, from ninja's dependency log."""
    listing = subprocess.run(["ninja", "-C", build, "-t", "deps"], check=True, capture_output=True, text=True).stdout
    includers, unit = {}, None
    for line in listing.splitlines():
        if not line.startswith(" "):
            unit = unit_of_object.get(os.path.abspath(os.path.join(build, line.split(":")[0])))
        elif unit and line.strip():
            header = os.path.relpath(os.path.abspath(os.path.join(build, line.strip())))
            includers.setdefault(header, set()).add(unit)
    return includers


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


def main():
    build, base = sys.argv[1], sys.argv[2]
    units, unit_of_object = units_of(build)
    if base == "--all":
        for unit in sorted(units):
            sys.stdout.write(f"{unit}\0\0")
        return
    changed = changed_lines(base)
    chosen = {path for path in changed if path in units}
    includers = None
    for path in changed:
        if path in units:
            continue
        if not path.endswith(".h"):
            print(f"tidy: {path} is no file of the build; not checked", file=sys.stderr)
            continue
        if includers is None:
            includers = includers_of(build, unit_of_object)
        candidates = includers.get(path, set())
        own = os.path.splitext(path)[0] + ".cpp"
        if candidates & chosen:
            continue  # already seen through a changed file that includes it
        if own in candidates:
            chosen.add(own)
        elif candidates:
            chosen.add(min(candidates))
        else:
            print(f"tidy: no file of the build includes {path}; not checked", file=sys.stderr)
    headers = [path for path in changed if path.endswith(".h")]
    for unit in sorted(chosen):
        filter_ = [{"name": os.path.abspath(path), **({"lines": changed[path]} if changed[path] else {})}
                   for path in sorted({unit, *headers} & changed.keys())]
        sys.stdout.write(f"{unit}\0{json.dumps(filter_, separators=(',', ':'))}\0")


main()
