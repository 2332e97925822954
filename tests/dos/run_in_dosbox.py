#!/usr/bin/env python3
"""Smoke run of both DOS programs under DOSBox, on an X server of its own (Xvfb): a batch file
runs them one after the other and records each ERRORLEVEL, keys go to DOSBox's window through
xdotool, and the finished picture is read from that window (xwd), drawn unscaled. Every pixel
that differs from sphere-render's picture must be a tie of DOSBox's binary64 x87 (see ties.py).

The emulated PC gets the runs' own keys alone: the picture is read from DOSBox's window, not
taken with DOSBox's screenshot key, Ctrl-F5, whose presses reach the emulated keyboard too (its
Ctrl at least). While it was pressed every 2 s for each picture, the third program now and then
ended with status 0 before its picture was drawn, as if a key had been pressed."""

import argparse
import dataclasses
import os
import shutil
import subprocess
import sys
import time

import pictures
import ties

START_TIMEOUT = 30      # seconds for DOSBox's window, each attempt
DRAWING_TIMEOUT = 300   # seconds for one picture
STEP_TIMEOUT = 60       # seconds for every other step
START_ATTEMPTS = 3


@dataclasses.dataclass(frozen=True)
class Run:
    program: str
    key: str          # X key name for xdotool
    codes: str        # the same key for sphere-render
    status: int
    redirected: bool  # standard output to a file, which must then hold what sphere-render wrote


RUNS = [
    Run("sphere640", "Escape", "27", 1, redirected=True),
    Run("sphere320", "a", "97", 0, redirected=True),
    Run("sphere640", "Up", "0,72", 0, redirected=False),
]

# DOS names are 8.3: the programs' files are SPHERE64.COM and SPHERE32.COM
DOS_NAMES = {"sphere640": "SPHERE64", "sphere320": "SPHERE32"}


class Failure(Exception):
    pass


def wait_until(condition, what, timeout):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"no {what} within {timeout} s")
        time.sleep(0.1)


def batch_file(runs):
    lines = ["@ECHO OFF"]
    for number, run in enumerate(runs, 1):
        status_file = f"STATUS{number}.TXT"
        # a redirection applies to the whole IF, true or not: one ECHO for each status
        redirection = f" > OUTPUT{number}.TXT" if run.redirected else ""
        lines += [f"{DOS_NAMES[run.program]}.COM{redirection}",
                  f"IF ERRORLEVEL 2 GOTO more{number}",
                  f"IF ERRORLEVEL 1 GOTO one{number}",
                  f"ECHO 0 > {status_file}",
                  f"GOTO done{number}",
                  f":one{number}",
                  f"ECHO 1 > {status_file}",
                  f"GOTO done{number}",
                  f":more{number}",
                  f"ECHO more > {status_file}",
                  f":done{number}"]
    lines.append("EXIT")
    return "\r\n".join(lines) + "\r\n"


def configuration(drive):
    return f"""[sdl]
fullscreen=false
output=surface
[render]
scaler=none
aspect=false
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "{drive}"
c:
RUN.BAT
"""


class Session:
    def __init__(self, args, work):
        self.args = args
        self.xvfb = self.dosbox = None
        try:
            self.start(work)
        except BaseException:
            self.close()
            raise

    def start(self, work):
        args = self.args
        self.drive = os.path.join(work, "drive")
        self.screen = os.path.join(work, "screen.ppm")  # the last look at the window
        shutil.rmtree(self.drive, ignore_errors=True)
        os.makedirs(self.drive)
        for name in DOS_NAMES.values():
            shutil.copyfile(os.path.join(args.com_dir, f"{name}.COM"),
                            os.path.join(self.drive, f"{name}.COM"))
        with open(os.path.join(self.drive, "RUN.BAT"), "w", newline="") as f:
            f.write(batch_file(RUNS))
        conf = os.path.join(work, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(configuration(self.drive))

        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen([args.xvfb, "-displayfd", str(write_end), "-screen", "0",
                                      "1024x768x24", "-nolisten", "tcp"],
                                     pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display_number:
            number = display_number.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        # HOME: DOSBox writes a default configuration there
        self.environment = dict(os.environ, DISPLAY=f":{number}", SDL_AUDIODRIVER="dummy",
                                HOME=work)
        # on a busy machine DOSBox now and then shows no window: start it again, a few times
        # at the most, and keep what it said
        log_path = os.path.join(work, "dosbox.log")
        for attempt in range(1, START_ATTEMPTS + 1):
            with open(log_path, "w") as log:
                self.dosbox = subprocess.Popen([args.dosbox, "-conf", conf], cwd=work,
                                               env=self.environment, stdout=log, stderr=log)
            try:
                wait_until(lambda: self.find_window() or self.dosbox.poll() is not None,
                           "DOSBox window", START_TIMEOUT)
            except Failure:
                pass
            self.window = self.find_window()
            if self.window:
                return
            if self.dosbox.poll() is None:
                self.dosbox.kill()
                self.dosbox.wait()
            print(f"DOSBox showed no window, status {self.dosbox.returncode} "
                  f"(attempt {attempt})", file=sys.stderr)
        with open(log_path) as log:
            raise Failure(f"DOSBox did not start: {log.read()[-500:]!r}")

    def xdotool(self, *arguments):
        return subprocess.run([self.args.xdotool, *arguments], env=self.environment,
                              capture_output=True, text=True, timeout=STEP_TIMEOUT)

    def find_window(self):
        found = self.xdotool("search", "--name", "DOSBox").stdout.split()
        return found[0] if found else None

    def press(self, key):
        self.xdotool("windowfocus", "--sync", self.window)
        self.xdotool("key", key)

    def screenshot(self):
        """The window's picture: DOSBox draws the emulated screen into it pixel for pixel."""
        with open(self.screen, "wb") as f:
            xwd = subprocess.run([self.args.xwd, "-silent", "-id", self.window],
                                 env=self.environment, capture_output=True,
                                 timeout=STEP_TIMEOUT, check=True)
            f.write(subprocess.run([self.args.convert, "xwd:-", "-depth", "8", "ppm:-"],
                                   input=xwd.stdout, capture_output=True,
                                   timeout=STEP_TIMEOUT, check=True).stdout)
        return pictures.read_ppm(self.screen)

    def close(self):
        for process in (self.dosbox, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def reference(args, run, work):
    width, height, _ = pictures.PROGRAMS[run.program]
    indices = os.path.join(work, f"{run.program}.bin")
    result = subprocess.run([args.sphere_render, run.program, "--indices", indices,
                             "--key", f"{height}:{run.codes}"], capture_output=True,
                            timeout=STEP_TIMEOUT)
    with open(indices, "rb") as f:
        return f.read(), result.stdout


def finished_picture(session, run, indices):
    """A screenshot once the last row is drawn: the programs draw from the top, and the last
    row lies off the sphere, where no tie can be, so it equals sphere-render's when done."""
    width, height, levels_of = pictures.PROGRAMS[run.program]
    last_row = [levels_of(v) for v in indices[(height - 1) * width:]]

    def done():
        capture = session.screenshot()
        cap_width, cap_height, pixels = capture
        if (cap_width, cap_height) != (width, height):
            return None
        seen = [(r >> 2, g >> 2, b >> 2) for r, g, b in pixels[(height - 1) * width:]]
        return capture if seen == last_row else None

    return wait_until(done, f"finished {run.program} picture", DRAWING_TIMEOUT)


def check_run(args, session, number, run, work):
    indices, expected_output = reference(args, run, work)
    capture = finished_picture(session, run, indices)
    differing = pictures.differing_pixels(run.program, capture, indices)
    width = pictures.PROGRAMS[run.program][0]
    problems = []
    for column, row in differing:
        reason = ties.explain(run.program, column, row, indices[row * width + column],
                              pictures.values_showing(run.program, capture, column, row))
        if reason:
            problems.append(f"pixel ({column}, {row}): {reason}")
    session.press(run.key)
    status_file = os.path.join(session.drive, f"STATUS{number}.TXT")
    wait_until(lambda: os.path.exists(status_file) and open(status_file).read().strip(),
               f"ERRORLEVEL of run {number}", STEP_TIMEOUT)
    with open(status_file) as f:
        status = f.read().strip()
    if status != str(run.status):
        problems.append(f"ERRORLEVEL {status}, expected {run.status}")
    output = None
    if run.redirected:
        with open(os.path.join(session.drive, f"OUTPUT{number}.TXT"), "rb") as f:
            output = f.read()
        if output != expected_output:
            problems.append(f"standard output {output!r}, expected {expected_output!r}")
    unexplained = len([p for p in problems if p.startswith("pixel")])
    redirected = f"standard output to a file: {output!r}; " if run.redirected else ""
    at = f", at {differing}" if differing else ""
    print(f"run {number}: {run.program}, {run.key}: ERRORLEVEL {status}; {redirected}"
          f"{len(differing)} of {len(indices)} pixels differ from sphere-render, "
          f"{len(differing) - unexplained} of them ties of binary64{at}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--dosbox", required=True)
    parser.add_argument("--xvfb", required=True)
    parser.add_argument("--xdotool", required=True)
    parser.add_argument("--xwd", required=True)
    parser.add_argument("--convert", required=True, help="ImageMagick's, for xwd's pictures")
    parser.add_argument("--com-dir", required=True, help="where SPHERE64.COM and SPHERE32.COM are")
    parser.add_argument("--sphere-render", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    if not pictures.sphere_render_found(args.sphere_render):
        return 2
    os.makedirs(args.work_dir, exist_ok=True)
    problems = []
    session = None
    try:
        session = Session(args, args.work_dir)
        for number, run in enumerate(RUNS, 1):
            problems += [f"run {number}: {p}" for p in check_run(args, session, number, run,
                                                                 args.work_dir)]
        try:
            session.dosbox.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            problems.append("DOSBox did not end after the batch file")
    except (Failure, pictures.PictureError, subprocess.SubprocessError) as failure:
        problems.append(str(failure))
    finally:
        if session:
            session.close()
    if problems:
        print("FAIL dosbox: " + "; ".join(problems), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
