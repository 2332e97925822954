"""Each program names only DLLs that every Windows 10 and 11 has: no MinGW runtime beside it."""
import subprocess
import sys

SYSTEM_DLLS = {
    "advapi32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "shell32.dll", "user32.dll",
    "winmm.dll", "imm32.dll", "ole32.dll", "oleaut32.dll", "version.dll", "setupapi.dll",
}


def main():
    objdump, programs = sys.argv[1], sys.argv[2:]
    failed = False
    for program in programs:
        headers = subprocess.run([objdump, "-p", program], check=True, capture_output=True,
                                 text=True).stdout
        dlls = {line.split("DLL Name:")[1].strip().lower()
                for line in headers.splitlines() if "DLL Name:" in line}
        others = sorted(dlls - SYSTEM_DLLS)
        print(f"{program}: {', '.join(sorted(dlls))}")
        if others or not dlls:
            print(f"{program}: not a system DLL: {', '.join(others)}")
            failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
