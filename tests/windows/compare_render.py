"""sphere-render.exe under Wine against the Linux build's sphere-render: the same PNG and indices
files, the same standard output and the same exit status, for a whole picture and for keys
that stop it (a letter), end it (Escape) and break it (Ctrl-C) during the drawing."""
import os
import shlex
import shutil
import subprocess
import sys

import render_arguments

KEYS = {
    "picture": [],
    "stop": ["--key", "50:65"],
    "escape": ["--key", "100:27"],
    "ctrl-c": ["--key", "120:3"],
}


def run(command, work_dir):
    os.makedirs(work_dir, exist_ok=True)
    done = subprocess.run(command + ["--png", "picture.png", "--indices", "picture.indices"],
                          cwd=work_dir, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=240)
    files = {}
    for name in ("picture.png", "picture.indices"):
        with open(os.path.join(work_dir, name), "rb") as f:
            files[name] = f.read()
    return done.returncode, done.stdout, done.stderr, files


def main():
    parser = render_arguments.parser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--case", required=True, choices=KEYS)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()

    shutil.rmtree(args.work_dir, ignore_errors=True)
    arguments = [args.program] + KEYS[args.case]
    emulator = args.emulator.split(";")
    windows = run(emulator + [args.windows] + arguments, os.path.join(args.work_dir, "windows"))
    linux = run([args.linux] + arguments, os.path.join(args.work_dir, "linux"))

    print("windows:", shlex.join(emulator + [args.windows] + arguments))
    failures = []
    if windows[0] != linux[0]:
        failures.append(f"exit status {windows[0]}, Linux {linux[0]}")
    if windows[1] != linux[1]:
        failures.append(f"standard output {windows[1]!r}, Linux {linux[1]!r}")
    for name in linux[3]:
        if windows[3][name] != linux[3][name]:
            failures.append(f"{name}: {len(windows[3][name])} bytes differ from Linux's "
                            f"{len(linux[3][name])}")
    if windows[2]:
        print("windows standard error:", windows[2].decode(errors="replace"))
    for failure in failures:
        print("FAILED:", failure)
    if not failures:
        print(f"same status ({linux[0]}), standard output and files "
              f"({', '.join(f'{n} {len(d)} bytes' for n, d in linux[3].items())})")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
