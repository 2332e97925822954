"""Messages and Ctrl-C on a Windows console under Wine. Wine's console runs on a terminal of its
own here (script gives it a pseudo-terminal), and console_reader.exe starts the program on it as
a command prompt would, then reads the console's characters back.

- messages-CODE_PAGE: sphere-render.exe's message naming a file in five scripts shows right on
  the console whatever its output code page; messages-redirected: the same message is UTF-8
  when standard error is a pipe.
- ctrl-c-drawing, ctrl-c-closing: Ctrl-C on the console a window program was started from
  (GenerateConsoleCtrlEvent) ends it with status 1, during the drawing and at the closing wait
  (known by the window's title), on an X server of the test's own."""
import argparse
import os
import shlex
import shutil
import subprocess
import sys

import window_test

NAME = "Crème-Ελλάδα-Россия-日本語-😀.png"  # Latin with accents, Greek, Cyrillic, CJK, an emoji
MESSAGE = f"sphere-render: cannot write 'no-such-folder\\{NAME}': "


def on_console(emulator, reader, code_page, command_line, work, environment, options=()):
    """The status of the program of command_line and the console's text after it, from
    console_reader.exe with options."""
    command = shlex.join(emulator + [reader, "result.txt", str(code_page), *options,
                                     *command_line])
    if os.path.exists(os.path.join(work, "result.txt")):
        os.remove(os.path.join(work, "result.txt"))
    subprocess.run(["script", "-qec", command, "/dev/null"], cwd=work, env=environment,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=240, check=True)
    with open(os.path.join(work, "result.txt"), encoding="utf-8") as f:
        status, text = f.read().split("\n", 1)
    return int(status.split()[1]), text


def ctrl_c_run(emulator, args, work, environment, when):
    """The window program started from the console and given Ctrl-C there, on an X server and a
    Wine server of its own: its status and the console's text."""
    # the prefix's server and its desktop belong to the display they started with
    prefix = next(w.split("=", 1)[1] for w in emulator if w.startswith("WINEPREFIX="))
    wineserver = ["env", f"WINEPREFIX={prefix}", "wineserver"]
    subprocess.run(wineserver + ["-k"], check=False)
    subprocess.run(wineserver + ["-w"], check=False)
    xvfb, display = window_test.start_xvfb()
    try:
        return on_console(emulator, args.reader, 437, [args.program], work,
                          dict(environment, DISPLAY=display), when)
    finally:
        subprocess.run(wineserver + ["-k"], check=False)
        xvfb.terminate()
        xvfb.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--emulator", required=True, help="the emulator's words, ';' between")
    parser.add_argument("--reader", required=True, help="console_reader.exe")
    parser.add_argument("--program", required=True, help="sphere-render.exe or a window program")
    parser.add_argument("--name", help="the window program's name")
    parser.add_argument("--case", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    emulator = args.emulator.split(";")
    work = args.work_dir
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []
    environment = dict(os.environ)

    if args.case.startswith("messages-") and args.case != "messages-redirected":
        code_page = int(args.case.split("-")[1])
        status, text = on_console(emulator, args.reader, code_page,
                                  [args.program, "sphere640", "--png", "no-such-folder\\" + NAME],
                                  work, environment)
        print(f"the console, code page {code_page}:\n{text}")
        if status != 2:
            failures.append(f"status {status}")
        # the console wraps long lines; a wide character may take two cells
        if MESSAGE.replace(" ", "") not in text.replace(" ", "").replace("\n", ""):
            failures.append(f"not on the console: {MESSAGE}")
    elif args.case == "messages-redirected":
        done = subprocess.run(emulator + [args.program, "sphere640", "--png",
                                          "no-such-folder\\" + NAME],
                              cwd=work, stdin=subprocess.DEVNULL, capture_output=True, timeout=240)
        print("standard error:", done.stderr)
        if done.returncode != 2:
            failures.append(f"status {done.returncode}")
        if not done.stderr.startswith(MESSAGE.encode()):
            failures.append(f"not the UTF-8 of {MESSAGE}")
    elif args.case in ("ctrl-c-drawing", "ctrl-c-closing"):
        if args.case == "ctrl-c-closing":
            environment["SPHERE_PACE"] = "0"
            when = ["--ctrl-c-at", f"{args.name} — press a key"]
        else:
            environment.pop("SPHERE_PACE", None)  # 3 s of drawing, from the window's opening
            when = ["--ctrl-c-at", args.name]
        status, text = ctrl_c_run(emulator, args, work, environment, when)
        print(f"status {status}; the console:\n{text}")
        if status != 1:
            failures.append(f"status {status}, expected 1")
        start_line = window_test.START_LINES[args.name].decode()
        if text.strip() != start_line:
            failures.append(f"the console shows {text.strip()!r}, not {start_line!r}")
    else:
        failures.append(f"no case {args.case}")

    for failure in failures:
        print("FAILED:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
