"""Each program names only DLLs that every Windows 10 and 11 has (no MinGW runtime beside it),
and has its subsystem: the window programs the GUI one, which opens no console window, and
sphere-render the console one."""
import subprocess
import sys

SYSTEM_DLLS = {
    "advapi32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "shell32.dll", "user32.dll",
}
SUBSYSTEMS = {"gui": "(Windows GUI)", "console": "(Windows CUI)"}


def main():
    objdump, failed = sys.argv[1], False
    for argument in sys.argv[2:]:
        subsystem, program = argument.split("=", 1)
        headers = subprocess.run([objdump, "-p", program], check=True, capture_output=True,
                                 text=True).stdout
        dlls = {line.split("DLL Name:")[1].strip().lower()
                for line in headers.splitlines() if "DLL Name:" in line}
        found = next((line for line in headers.splitlines() if line.startswith("Subsystem")), "")
        print(f"{program}: {found.split(None, 2)[-1]}; {', '.join(sorted(dlls))}")
        others = sorted(dlls - SYSTEM_DLLS)
        if others or not dlls:
            print(f"FAILED: {program}: not a system DLL: {', '.join(others)}")
            failed = True
        if not found.endswith(SUBSYSTEMS[subsystem]):
            print(f"FAILED: {program}: not the {subsystem} subsystem")
            failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
