"""Runs clang-tidy over every translation unit of ours in one or more build folders (called by
tools/lint.sh; see there).

  tidy_units.py --tidy clang-tidy-14 --jobs N [--cache DIR] BUILD_DIR...

A build whose compiler is mingw-w64 (the Windows cross-build) is read for the Windows target:
clang-tidy gets the target triple and the cross compiler's own C++ library folders, which clang
does not find by itself under Debian's "12-posix" folder name.

A unit that passed once is not checked again while nothing it reads has changed: the key of a
pass is a hash of clang-tidy's version, the rule files, the unit's compile command and the
contents of every file the build's dependency record says the unit includes (ninja -t deps).
Findings are never cached, so a unit with findings is checked (and reported) on every run.
Exits 1 on any finding, 2 when a build folder cannot be read.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys
from pathlib import Path


def git_files(*patterns):
    out = subprocess.run(["git", "ls-files", "-z", *patterns], capture_output=True, check=True).stdout
    return [p for p in out.decode().split("\0") if p]


def compiler_of(entry):
    return shlex.split(entry["command"])[0] if "command" in entry else entry["arguments"][0]


def arguments_of(entry):
    return shlex.split(entry["command"]) if "command" in entry else entry["arguments"]


def windows_extra_args(compiler):
    """The target and the C++ library folders the mingw-w64 compiler itself searches."""
    probe = subprocess.run([compiler, "-v", "-E", "-x", "c++", os.devnull],
                           capture_output=True, text=True, check=True).stderr
    lines = probe.split("#include <...> search starts here:")[1].split("End of search list.")[0]
    cxx = [line.strip() for line in lines.splitlines() if "/include/c++" in line]
    args = ["--target=x86_64-w64-mingw32", "-nostdinc++"] + [f"-isystem{d}" for d in cxx]
    return [f"--extra-arg={a}" for a in args]


def recorded_deps(build_dir):
    """object (as the build names it) -> the files it read, from ninja's record of the last build.
    Objects whose record is stale are left out, so they are always checked."""
    out = subprocess.run(["ninja", "-C", str(build_dir), "-t", "deps"], capture_output=True,
                         text=True)
    deps, current = {}, None
    for line in out.stdout.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            name, _, state = line.partition(": ")
            current = name if state.rstrip().endswith("(VALID)") else None
            if current is not None:
                deps[current] = []
        elif current is not None:
            deps[current].append(line.strip())
    return deps


class Hasher:
    def __init__(self):
        self._files = {}

    def file(self, path):
        path = os.path.realpath(path)
        if path not in self._files:
            try:
                self._files[path] = hashlib.sha256(Path(path).read_bytes()).hexdigest()
            except OSError:
                self._files[path] = "missing"
        return self._files[path]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tidy", required=True)
    parser.add_argument("--jobs", type=int, required=True)
    parser.add_argument("--cache", help="folder of passes; none: no cache")
    parser.add_argument("build_dirs", nargs="+")
    args = parser.parse_args()

    root = Path.cwd()
    tracked = set(git_files("*.cpp"))
    version = subprocess.run([args.tidy, "--version"], capture_output=True, text=True).stdout
    hasher = Hasher()
    rules = "".join(f"{p}:{hasher.file(p)}\n" for p in sorted(git_files(".clang-tidy", "*/.clang-tidy")))
    cache = Path(args.cache) if args.cache else None
    if cache:
        cache.mkdir(parents=True, exist_ok=True)

    jobs = []  # (build dir, unit, extra args, key or None)
    for build in map(Path, args.build_dirs):
        database = build / "compile_commands.json"
        if not database.is_file():
            print(f"lint: {database} is missing; configure first (cmake --preset ...)", file=sys.stderr)
            return 2
        entries = json.loads(database.read_text())
        extra = windows_extra_args(compiler_of(entries[0])) if entries and \
            "mingw32" in compiler_of(entries[0]) else []
        deps = recorded_deps(build) if cache else {}
        # Generated sources (under the build folder) are not in git; third-party code is not in
        # the tree. Each file once per build, though some are compiled for two libraries.
        seen = set()
        for entry in entries:
            unit = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
            if unit not in tracked or unit in seen:
                continue
            seen.add(unit)
            key = None
            argv = arguments_of(entry)
            output = argv[argv.index("-o") + 1] if "-o" in argv else None
            read = deps.get(output) if output else None
            if cache and read:
                # Paths inside the source folder are hashed relative to it, so that clones in
                # other folders share the record.
                command = [a.replace(str(root), "<source>") for a in argv]
                digest = hashlib.sha256()
                digest.update(f"{version}\n{rules}\n{extra}\n{command}\n{unit}\n".encode())
                for dep in read:
                    full = dep if os.path.isabs(dep) else os.path.join(entry["directory"], dep)
                    name = os.path.realpath(full).replace(str(root), "<source>")
                    digest.update(f"{name}:{hasher.file(full)}\n".encode())
                key = digest.hexdigest()
            jobs.append((build, unit, extra, key))

    if not jobs:
        print("lint: no translation units of ours in " + " ".join(args.build_dirs), file=sys.stderr)
        return 2

    todo = [job for job in jobs if not (job[3] and (cache / job[3]).exists())]
    for build in args.build_dirs:
        total = sum(1 for job in jobs if str(job[0]) == str(Path(build)))
        left = sum(1 for job in todo if str(job[0]) == str(Path(build)))
        print(f"clang-tidy {build}: {total} files, {total - left} unchanged since they passed, "
              f"{left} to check, {args.jobs} at a time", flush=True)

    def check(job):
        build, unit, extra, key = job
        done = subprocess.run([args.tidy, "-p", str(build), "--quiet", *extra, unit],
                              capture_output=True, text=True)
        if done.returncode == 0 and key:
            (cache / key).touch()
        return job, done

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for (build, unit, _, _), done in pool.map(check, todo):
            if done.returncode != 0:
                failed += 1
                print(f"== {unit} ({build})", flush=True)
                print(done.stdout or done.stderr, end="", flush=True)
    print(f"clang-tidy: {len(todo) - failed} passed, {failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
