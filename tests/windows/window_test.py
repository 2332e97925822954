"""The window programs under Wine on an X server of the test's own: the window shows the Linux
build's picture pixel for pixel, and keys end the program as on Linux (a key at the closing
wait 0, Escape 1, a key during the drawing 0, Ctrl-C during the drawing 130, closing the
window with Alt+F4 1). The start line goes to the redirected standard output."""
import argparse
import os
import random
import socket
import subprocess
import sys
import time

CASES = {  # case: (key, pressed during the drawing, exit status)
    "closing-letter": ("a", False, 0),
    "closing-escape": ("Escape", False, 1),
    "drawing-letter": ("a", True, 0),
    "drawing-ctrl-c": ("ctrl+c", True, 130),
    "close": ("alt+F4", False, 1),  # the system closes the window
}
START_LINES = {"sphere640": b"refrac = 1962", "sphere320": b""}


def ppm(data):
    """Width, height and RGB bytes of a binary PPM."""
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":  # a comment, to the line's end
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b"P6" and fields[3] == b"255"
    return int(fields[1]), int(fields[2]), data[at + 1:]


def find_picture(screen, picture):
    """The picture's place and whole scale on the screen, or None where it is not all there."""
    sw, sh, sbytes = screen
    pw, ph, pbytes = picture
    for scale in range(1, 5):
        def scaled_row(r):
            row = pbytes[r * pw * 3:(r + 1) * pw * 3]
            return b"".join(row[i:i + 3] * scale for i in range(0, len(row), 3))
        first = scaled_row(0)
        at = sbytes.find(first)
        while at >= 0:
            y, x3 = divmod(at, sw * 3)
            if x3 % 3 == 0 and x3 + len(first) <= sw * 3 and y + ph * scale <= sh:
                if all(sbytes[(y + r * scale + k) * sw * 3 + x3:][:len(first)] == scaled_row(r)
                       for r in range(ph) for k in range(scale)):
                    return x3 // 3, y, scale
            at = sbytes.find(first, at + 1)
    return None


def display_in_use(number):
    """Another X server has the number: its lock here, or its socket in the abstract namespace,
    which is shared beyond this machine's /tmp and which clients try first."""
    if os.path.exists(f"/tmp/.X{number}-lock"):
        return True
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        probe.connect(f"\0/tmp/.X11-unix/X{number}")
        return True
    except OSError:
        return False
    finally:
        probe.close()


def start_xvfb():
    """An X server of this test's own, and its display."""
    for number in random.sample(range(200, 1200), 50):
        if display_in_use(number):
            continue
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp", "-noreset"],
                                pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        # Xvfb writes the number and then its line end, and ends if that second write fails:
        # the pipe stays open until the whole line is read
        with os.fdopen(read_end, "rb") as ready_pipe:
            ready = ready_pipe.readline().decode().strip()
        if ready == str(number):
            return xvfb, f":{number}"
        xvfb.wait()
    raise RuntimeError("no free X display")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--emulator", required=True, help="the emulator's words, ';' between")
    parser.add_argument("--program", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--linux", required=True, help="the Linux build's sphere-render")
    parser.add_argument("--case", required=True, choices=CASES)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    os.makedirs(args.work_dir, exist_ok=True)
    key, during, expected_status = CASES[args.case]
    emulator = args.emulator.split(";")
    prefix = next(w.split("=", 1)[1] for w in emulator if w.startswith("WINEPREFIX="))
    wineserver = ["env", f"WINEPREFIX={prefix}", "wineserver"]

    subprocess.run([args.linux, args.name, "--png", "expected.png"], cwd=args.work_dir,
                   check=True, stdout=subprocess.DEVNULL)
    expected = ppm(subprocess.run(["convert", "expected.png", "-depth", "8", "ppm:-"], cwd=args.work_dir,
                                  check=True, capture_output=True).stdout)

    # the prefix's server and its desktop belong to the display they started with
    subprocess.run(wineserver + ["-k"], check=False)
    subprocess.run(wineserver + ["-w"], check=False)
    xvfb, display = start_xvfb()
    environment = dict(os.environ, DISPLAY=display)
    environment.pop("SPHERE_PACE", None)
    if not during:
        environment["SPHERE_PACE"] = "0"  # the whole picture at once
    failures = []
    try:
        with open(os.path.join(args.work_dir, "stdout"), "wb") as out:
            started = time.monotonic()
            program = subprocess.Popen(emulator + [args.program], env=environment, stdout=out,
                                       stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                       cwd=args.work_dir)
            xdotool = ["xdotool"]
            windows, deadline = [], time.monotonic() + 60
            while not windows and time.monotonic() < deadline and program.poll() is None:
                # the title is the name, and at the closing wait says so after it
                windows = subprocess.run(xdotool + ["search", "--name", f"^{args.name}( |$)"],
                                         env=environment, capture_output=True, text=True,
                                         timeout=60).stdout.split()
                time.sleep(0.05)
            if not windows:  # ended without a window, or none came in a minute
                program.kill()
                error = program.communicate()[1].decode(errors="replace")
                print(f"FAILED: no window; the program's standard error: {error!r}")
                sys.exit(1)
            window = windows[0]
            print(f"window {window} after {time.monotonic() - started:.2f} s")
            if not during:
                found, deadline = None, time.monotonic() + 60
                while found is None and time.monotonic() < deadline:
                    shot = subprocess.run(f"xwd -root -silent -display {display} | "
                                          "convert xwd:- -depth 8 ppm:-",
                                          shell=True, check=True, capture_output=True).stdout
                    found = find_picture(ppm(shot), expected)
                    if found is None:
                        time.sleep(0.2)
                if found is None:
                    with open(os.path.join(args.work_dir, "screen.ppm"), "wb") as f:
                        f.write(shot)  # the last look at the screen, for the reader
                    failures.append("the window never showed the Linux build's picture "
                                    "(the screen as last seen: screen.ppm)")
                else:
                    print("the picture, pixel for pixel, at (%d, %d), scale %d" % found)
            subprocess.run(xdotool + ["windowfocus", "--sync", window, "key", key],
                           env=environment, check=True, timeout=30)
            error = program.communicate(timeout=60)[1]
            status = program.returncode
            if error:
                print("standard error:", error.decode(errors="replace"))
            subprocess.run(xdotool + ["keyup", key], env=environment, check=False)
        if status != expected_status:
            failures.append(f"exit status {status}, expected {expected_status}")
        with open(os.path.join(args.work_dir, "stdout"), "rb") as f:
            written = f.read()
        if written != START_LINES[args.name]:
            failures.append(f"standard output {written!r}, expected {START_LINES[args.name]!r}")
    finally:
        subprocess.run(wineserver + ["-k"], check=False)
        xvfb.terminate()
        xvfb.wait()
    for failure in failures:
        print("FAILED:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
