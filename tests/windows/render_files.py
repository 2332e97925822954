"""sphere-render.exe's output files under Wine: a name outside any code page, a file replaced
whole with nothing left beside it, the NUL device, full paths past MAX_PATH, and what is refused
before the drawing with the system's reason (a missing folder, a directory, both outputs naming
one file in another case, a name longer than the file system takes)."""
import os
import shutil
import subprocess
import sys

import render_arguments


def run(emulator, program, work_dir, *arguments):
    done = subprocess.run(emulator + [program, "sphere320", *arguments], cwd=work_dir,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=240)
    return done.returncode, done.stdout, done.stderr.decode(errors="replace")


def reference(linux, work_dir):
    subprocess.run([linux, "sphere320", "--png", "reference.png"], cwd=work_dir, check=True,
                   stdout=subprocess.DEVNULL)
    with open(os.path.join(work_dir, "reference.png"), "rb") as f:
        return f.read()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def long_folder(work, length, tag):
    """A new folder under work whose absolute path has length characters, in parts of at most
    100 (a name may have 255)."""
    base = os.path.join(os.path.abspath(work), tag)
    left = length - len(base)
    if left < 2:
        raise RuntimeError(f"the work folder's path is too long for {length} characters")
    parts = []
    while left > 0:
        part = min(100, left - 1)
        if left - 1 - part == 1:  # no part of nothing at the end
            part -= 1
        parts.append(chr(ord("a") + len(parts) % 26) * part)
        left -= part + 1
    folder = os.path.join(base, *parts)
    os.makedirs(folder)
    return folder


def check(condition, message, failures):
    if not condition:
        failures.append(message)


def main():
    parser = render_arguments.parser()
    parser.add_argument("--case", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    emulator = args.emulator.split(";")
    work = args.work_dir
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []

    if args.case == "wide-name":
        folder = "Bilder-ßæ-日本-Ελλάδα"
        os.makedirs(os.path.join(work, folder))
        name = os.path.join(folder, "Kugel-€-球.png")
        status, _, error = run(emulator, args.windows, work, "--png", name)
        check(status == 0, f"status {status}: {error}", failures)
        check(os.path.exists(os.path.join(work, name)) and
              read(os.path.join(work, name)) == reference(args.linux, work),
              "the file under its own name holds the Linux build's PNG", failures)
        check(os.listdir(os.path.join(work, folder)) == ["Kugel-€-球.png"],
              f"nothing else in the folder: {os.listdir(os.path.join(work, folder))}", failures)
    elif args.case == "replace":
        target = os.path.join(work, "picture.png")
        with open(target, "wb") as f:
            f.write(b"an old picture, longer than nothing" * 10000)
        status, _, error = run(emulator, args.windows, work, "--png", "picture.png")
        check(status == 0, f"status {status}: {error}", failures)
        check(read(target) == reference(args.linux, work), "replaced by the whole PNG", failures)
        left = sorted(set(os.listdir(work)) - {"picture.png", "reference.png"})
        check(not left, f"nothing left beside it: {left}", failures)
    elif args.case == "nul":
        status, _, error = run(emulator, args.windows, work, "--indices", "NUL", "--png", "picture.png")
        check(status == 0, f"status {status}: {error}", failures)
        check(sorted(os.listdir(work)) == ["picture.png"], f"files: {os.listdir(work)}", failures)
    elif args.case == "long-paths":
        # full paths of these lengths, as the program sees them (Z: is Wine's drive for /), in
        # the plain form and in the \\?\ form, on both sides of MAX_PATH (260 with the final zero)
        picture = reference(args.linux, work)
        for length in (259, 260, 300, 1000):
            folder = long_folder(work, length - len("\\p.png") - len("Z:"), str(length))
            full = "Z:" + os.path.join(folder, "p.png").replace("/", "\\")
            check(len(full) == length, f"a path of {len(full)} characters, not {length}", failures)
            for given in (full, "\\\\?\\" + full):
                status, _, error = run(emulator, args.windows, work, "--png", given)
                check(status == 0, f"{length} characters: status {status}: {error}", failures)
                written = os.path.join(folder, "p.png")
                check(os.path.exists(written) and read(written) == picture,
                      f"{length} characters: the Linux build's PNG", failures)
                check(os.listdir(folder) == ["p.png"],
                      f"{length} characters: files {os.listdir(folder)}", failures)
                os.remove(written)
        print("written: full paths of 259, 260, 300 and 1000 characters, both forms")
    elif args.case == "name-too-long":
        # a name longer than the file system's 255 characters, in a long path: the system's own
        # reason, before the drawing (sphere640 writes its start line when the drawing begins)
        folder = long_folder(work, 300, "folder")
        name = os.path.join(folder, "n" * 300 + ".png")
        given = "Z:" + name.replace("/", "\\")
        done = subprocess.run(emulator + [args.windows, "sphere640", "--png", given], cwd=work,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=240)
        error = done.stderr.decode(errors="replace")
        check(done.returncode == 2, f"status {done.returncode}", failures)
        check(done.stdout == b"", f"nothing drawn, but output {done.stdout!r}", failures)
        check(error.startswith(f"sphere-render: cannot write '{given}': "), f"{error!r}", failures)
        check("too long" in error.lower() and "success" not in error.lower(),
              f"the system's reason: {error!r}", failures)
        check(os.listdir(folder) == [], f"files: {os.listdir(folder)}", failures)
        print("message:", error.strip()[-60:])
    elif args.case in ("missing-folder", "directory", "same-file"):
        os.makedirs(os.path.join(work, "folder"))
        arguments = {
            "missing-folder": ["--png", os.path.join("no-such-folder", "picture.png")],
            "directory": ["--png", "folder"],
            "same-file": ["--png", "Picture.png", "--indices", "picture.PNG"],
        }[args.case]
        # sphere640 writes its start line when the drawing begins: none means none began
        done = subprocess.run(emulator + [args.windows, "sphere640", *arguments], cwd=work,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=240)
        error = done.stderr.decode(errors="replace")
        check(done.returncode == 2, f"status {done.returncode}", failures)
        check(done.stdout == b"", f"nothing drawn, but output {done.stdout!r}", failures)
        check(error.startswith("sphere-render: "), f"a message: {error!r}", failures)
        check(sorted(os.listdir(work)) == ["folder"], f"files: {os.listdir(work)}", failures)
        check(os.listdir(os.path.join(work, "folder")) == [], "the folder stays empty", failures)
        print("message:", error.strip())
    else:
        failures.append(f"no case {args.case}")

    for failure in failures:
        print("FAILED:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
