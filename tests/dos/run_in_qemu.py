#!/usr/bin/env python3
"""Runs one DOS program on an emulated PC (QEMU, SeaBIOS and its VGA BIOS, the least DOS of
minidos.asm) as a user would: real key presses to the machine, the screen captured from the
emulated VGA. Checks the screen pixel for pixel against sphere-render's picture, the exit
status, the codes the program read, its text on standard output and the one return to text
mode."""

import argparse
import dataclasses
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import pictures

BOOT_TIMEOUT = 60        # seconds until the program draws its first row
DRAWING_TIMEOUT = 300    # seconds for the whole picture: TCG on a loaded machine is slow
STEP_TIMEOUT = 60        # seconds for every other step

# settings in the boot sector of minidos.asm
STDOUT_KIND_OFFSET = 509  # byte: 0 standard output is the console, 1 a file
PAUSE_ROW_OFFSET = 506    # little-endian word: the key test at which the least DOS waits for
                          # the key, answering that none is there yet; 0 for none


@dataclasses.dataclass(frozen=True)
class Key:
    qcodes: tuple        # what QEMU presses, together
    codes: tuple         # what DOS function 07h gives for it


ESCAPE = Key(("esc",), (27,))
LETTER = Key(("a",), (97,))
UP_ARROW = Key(("up",), (0, 72))
CTRL_C = Key(("ctrl", "c"), (3,))
RELEASE = Key(("spc",), ())  # lets a held screen go; the program never reads it

SPHERE_RENDER_BREAK_STATUS = 130  # what sphere-render ends with after a break


@dataclasses.dataclass(frozen=True)
class Case:
    key: Key
    during_drawing: bool  # pressed while the picture is drawn, or at the closing wait
    stdout: str           # "console" or "file"
    status: int
    breaks: bool = False  # the key is a break: DOS ends the program, which neither reads the
                          # key nor returns to text mode


CASES = {
    "closing-escape": Case(ESCAPE, False, "console", 1),
    "closing-letter": Case(LETTER, False, "file", 0),
    "closing-arrow": Case(UP_ARROW, False, "console", 0),
    "drawing-letter": Case(LETTER, True, "console", 0),
    "drawing-escape": Case(ESCAPE, True, "file", 1),
    "drawing-arrow": Case(UP_ARROW, True, "console", 0),
    "drawing-ctrl-c": Case(CTRL_C, True, "console", 0, breaks=True),
    "closing-ctrl-c": Case(CTRL_C, False, "console", 0),  # an ordinary key for function 07h
}


class Failure(Exception):
    pass


class DebugConsole:
    """The markers and program output that the least DOS writes to port E9h."""

    MARKER = re.compile(rb"\[([A-Z]+)(?: (\d+))?\]\n?")

    def __init__(self, path):
        self.path = path

    def text(self):
        try:
            with open(self.path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def markers(self):
        return [(m.group(1).decode(), int(m.group(2)) if m.group(2) else None, m.start())
                for m in self.MARKER.finditer(self.text())]

    def output(self):
        """What the program wrote, with the positions of the markers around it."""
        return self.MARKER.sub(b"", self.text())


class Machine:
    def __init__(self, qemu, image, work):
        self.work = work
        self.socket_dir = tempfile.mkdtemp(prefix="sphere-qmp-")
        qmp_path = os.path.join(self.socket_dir, "qmp")
        self.console = DebugConsole(os.path.join(work, "debugcon.txt"))
        if os.path.exists(self.console.path):
            os.remove(self.console.path)
        self.process = subprocess.Popen(
            [qemu, "-nodefaults", "-machine", "pc", "-accel", "tcg", "-cpu", "486", "-m", "16",
             "-vga", "std", "-display", "none", "-no-reboot",
             "-drive", f"file={image},format=raw,if=ide", "-boot", "c",
             "-debugcon", f"file:{self.console.path}",
             "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
             "-qmp", f"unix:{qmp_path},server=on,wait=on"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            try:
                self.qmp = socket.socket(socket.AF_UNIX)
                self.qmp.connect(qmp_path)
                break
            except (FileNotFoundError, ConnectionRefusedError):
                self.qmp.close()
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise Failure("QEMU did not open its QMP socket")
                time.sleep(0.05)
        self.qmp_file = self.qmp.makefile("rw")
        self.qmp_file.readline()  # greeting
        self.command("qmp_capabilities")

    def command(self, name, **arguments):
        request = {"execute": name}
        if arguments:
            request["arguments"] = arguments
        self.qmp_file.write(json.dumps(request) + "\n")
        self.qmp_file.flush()
        while True:
            line = self.qmp_file.readline()
            if not line:
                raise Failure(f"QEMU closed QMP during {name}")
            reply = json.loads(line)
            if "error" in reply:
                raise Failure(f"QMP {name}: {reply['error']}")
            if "return" in reply:
                return reply["return"]

    def press(self, key):
        self.command("send-key", keys=[{"type": "qcode", "data": q} for q in key.qcodes])

    def release_and_stop(self):
        """Lets the held text-mode set go on; the program then ends, and QEMU with it, maybe
        before it answers the key press."""
        try:
            self.press(RELEASE)
        except (Failure, OSError):
            pass  # exit_status tells whether the machine really stopped

    def wait_for(self, predicate, what, timeout):
        deadline = time.monotonic() + timeout
        while True:
            markers = self.console.markers()
            if predicate(markers):
                return markers
            if self.process.poll() is not None:
                raise Failure(f"the machine stopped before {what}; markers: {markers[-5:]}")
            if time.monotonic() > deadline:
                raise Failure(f"no {what} within {timeout} s; markers: {markers[-5:]}")
            time.sleep(0.02)

    def capture(self, name):
        path = os.path.join(self.work, name)
        self.command("screendump", filename=path)
        return pictures.read_ppm(path)

    def exit_status(self):
        try:
            self.process.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("the machine did not stop after the program's end")
        code = self.process.returncode
        if code % 2 != 1:
            raise Failure(f"QEMU ended with {code}, not through the debug exit device: "
                          f"{self.process.stdout.read().decode(errors='replace')}")
        return code >> 1

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.socket_dir, ignore_errors=True)


def reference(sphere_render, program, key_after_rows, key, work):
    """sphere-render's screen (colour indices) and standard output for the same key."""
    indices = os.path.join(work, "reference.bin")
    codes = ",".join(str(c) for c in key.codes)
    run = subprocess.run([sphere_render, program, "--indices", indices,
                          "--key", f"{key_after_rows}:{codes}"],
                         capture_output=True, timeout=STEP_TIMEOUT)
    with open(indices, "rb") as f:
        return f.read(), run.stdout, run.returncode


def compare_screen(program, captured, indices):
    differing = pictures.differing_pixels(program, captured, indices)
    if differing:
        raise Failure(f"{len(differing)} pixels differ from sphere-render's picture, "
                      f"first at (column, row) {differing[:5]}")
    return len(indices)


def names(markers):
    return [name for name, _, _ in markers]


def run_case(args, case):
    width, height, _ = pictures.PROGRAMS[args.program]
    work = args.work_dir
    os.makedirs(work, exist_ok=True)
    image = os.path.join(work, "boot.img")
    with open(args.image, "rb") as f:
        data = bytearray(f.read())
    data[STDOUT_KIND_OFFSET] = 1 if case.stdout == "file" else 0
    # a key pressed during the drawing comes during the row after the first fifth
    pause = height // 5 if case.during_drawing else 0
    data[PAUSE_ROW_OFFSET:PAUSE_ROW_OFFSET + 2] = pause.to_bytes(2, "little")
    with open(image, "wb") as f:
        f.write(data)

    machine = Machine(args.qemu, image, work)
    try:
        machine.wait_for(lambda m: "ROW" in names(m), "first finished row", BOOT_TIMEOUT)
        if case.during_drawing:
            machine.wait_for(lambda m: "PAUSE" in names(m), f"pause after row {pause}",
                             DRAWING_TIMEOUT)
            machine.press(case.key)
            end = "BREAK" if case.breaks else "HOLD"
            markers = machine.wait_for(lambda m: end in names(m), f"[{end}]", STEP_TIMEOUT)
            keys = [v for n, v, _ in markers if n == "KEY"]
            if "WAIT" in names(markers) or not keys:
                raise Failure("the drawing did not stop for the key: the program waited")
            rows_drawn = pause + 1
            if keys[0] != rows_drawn:
                raise Failure(f"the key came during row {rows_drawn}, but the key test found "
                              f"it only after row {keys[0]}")
            last_row_test = max(v for n, v, _ in markers if n == "ROW")
            if last_row_test != rows_drawn:
                raise Failure(f"the key was found after row {rows_drawn}, but the renderer "
                              f"went on to row {last_row_test}")
            expected, expected_output, expected_status = reference(
                args.sphere_render, args.program, pause, case.key, work)
            if any(expected[rows_drawn * width:]):
                raise Failure("sphere-render's screen has rows drawn below the key")
            pixels = compare_screen(args.program, machine.capture("screen.ppm"), expected)
            print(f"drawing stopped after row {rows_drawn}, the rows below cleared; "
                  f"{pixels} pixels equal")
        else:
            machine.wait_for(lambda m: "WAIT" in names(m), "closing wait", DRAWING_TIMEOUT)
            expected, expected_output, expected_status = reference(
                args.sphere_render, args.program, height, case.key, work)
            pixels = compare_screen(args.program, machine.capture("screen.ppm"), expected)
            print(f"complete picture: {pixels} pixels equal")
            machine.press(case.key)
            markers = machine.wait_for(lambda m: "HOLD" in names(m), "text mode set",
                                       STEP_TIMEOUT)
            if "KEY" in names(markers):
                raise Failure("a key was waiting during the drawing, none was pressed")
        machine.release_and_stop()
        status = machine.exit_status()
    finally:
        machine.close()

    markers = machine.console.markers()
    found = names(markers)
    problems = []
    if "UNKNOWN" in found:
        problems.append("the program called an interrupt 21h function the least DOS lacks")
    reference_status = SPHERE_RENDER_BREAK_STATUS if case.breaks else case.status
    if status != case.status or expected_status != reference_status:
        problems.append(f"exit status {status} (sphere-render {expected_status}), "
                        f"expected {case.status} ({reference_status})")
    if ("EXIT", status) not in [(n, v) for n, v, _ in markers]:
        problems.append("the status did not come through function 4Ch")
    reads = [v for n, v, _ in markers if n == "READ"]
    expected_reads = () if case.breaks else case.key.codes
    if tuple(reads) != expected_reads:
        problems.append(f"the program read codes {reads}, expected {list(expected_reads)}")
    expected_text_modes = 0 if case.breaks else 1
    if found.count("HOLD") != expected_text_modes:
        problems.append(f"{found.count('HOLD')} returns to text mode, "
                        f"expected {expected_text_modes}")

    # what the program wrote, and whether it went out at once or at the end
    text = machine.console.text()
    output = machine.console.output()
    if output != expected_output:
        problems.append(f"standard output {output!r}, expected {expected_output!r}")
    if expected_output:
        at = text.find(expected_output)
        first_row = text.find(b"[ROW")
        hold = text.find(b"[HOLD]")  # only the file case looks, and it has one
        if case.stdout == "console" and not 0 <= at < first_row:
            problems.append("console output was not written before the drawing began")
        if case.stdout == "file" and not at > hold:
            problems.append("output to a file was not held until the program ended")
    if problems:
        raise Failure("; ".join(problems))
    print(f"exit status {status}; codes read {reads}; output {output!r} ({case.stdout})")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--qemu", required=True)
    parser.add_argument("--image", required=True, help="boot image built from minidos.asm")
    parser.add_argument("--program", required=True, choices=sorted(pictures.PROGRAMS))
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--sphere-render", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    if not pictures.sphere_render_found(args.sphere_render):
        return 2
    try:
        run_case(args, CASES[args.case])
    except (Failure, pictures.PictureError) as failure:
        print(f"FAIL {args.program} {args.case}: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
