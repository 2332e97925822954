"""sphere-render.exe's output files under Wine: a name outside any code page, a file replaced
whole with nothing left beside it, the NUL device, and what is refused before the drawing
(a missing folder, a directory, both outputs naming one file in another case)."""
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
