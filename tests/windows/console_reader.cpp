// Runs a program on this process's console and writes what it left there to a file, as UTF-8
// (the console's characters read back with ReadConsoleOutputCharacterW), with its exit status.
// With --ctrl-c-after TEXT it presses Ctrl-C on the console (GenerateConsoleCtrlEvent) once
// TEXT shows there, with --ctrl-c-at TITLE once a window has that title and its program
// takes messages. The console's output
// code page is set first.
// Usage: console_reader RESULT CODE_PAGE [--ctrl-c-after TEXT | --ctrl-c-at TITLE] PROGRAM [ARG]...
#include <windows.h>

#include <string>
#include <vector>

namespace {

HANDLE consoleOutput() {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherited, OPEN_EXISTING, 0, nullptr);
}

SHORT cursorRow(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(console, &info);
    return info.dwCursorPosition.Y;
}

// The rows from first to the cursor's, each without the spaces at its end, a line each.
std::wstring rowsFrom(HANDLE console, SHORT first) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(console, &info);
    std::wstring text;
    for (SHORT row = first; row <= info.dwCursorPosition.Y; ++row) {
        std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console, line.data(), static_cast<DWORD>(line.size()), {0, row},
                                    &read);
        line.resize(read);
        line.erase(line.find_last_not_of(L' ') + 1);
        text += line + L"\n";
    }
    return text;
}

std::string utf8(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                        length, nullptr, nullptr);
    return bytes;
}

// Each argument quoted as CommandLineToArgvW reads it back (none here ends with '\' or holds '"').
std::wstring commandLine(const std::vector<std::wstring>& arguments) {
    std::wstring line;
    for (const std::wstring& argument : arguments) line += L"\"" + argument + L"\" ";
    return line;
}

BOOL WINAPI keepRunning(DWORD) { return TRUE; }  // the reader outlives the Ctrl-C it presses

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return 2;
    const std::wstring resultPath = argv[1];
    const UINT codePage = static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10));
    int next = 3;
    std::wstring breakAfter, breakAt;
    if (std::wstring(argv[next]) == L"--ctrl-c-after" && argc > next + 2)
        breakAfter = argv[next + 1];
    if (std::wstring(argv[next]) == L"--ctrl-c-at" && argc > next + 2) breakAt = argv[next + 1];
    if (!breakAfter.empty() || !breakAt.empty()) next += 2;
    const std::vector<std::wstring> program(argv + next, argv + argc);

    const HANDLE console = consoleOutput();
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || GetConsoleMode(console, &mode) == 0) return 3;
    SetConsoleOutputCP(codePage);
    SetConsoleCtrlHandler(keepRunning, TRUE);
    // on a new line of its own
    DWORD written = 0;
    WriteConsoleW(console, L"\r\n", 2, &written, nullptr);
    const SHORT first = cursorRow(console);

    // started as from a command prompt: a console program shares the console, a window
    // program is given no handles and finds the console itself
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = commandLine(program);
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process) == 0) {
        return 4;
    }
    if (!breakAfter.empty() || !breakAt.empty()) {
        for (int look = 0; look < 1200; ++look) {  // a minute
            if ((!breakAfter.empty() &&
                 rowsFrom(console, first).find(breakAfter) != std::wstring::npos) ||
                (!breakAt.empty() && FindWindowW(nullptr, breakAt.c_str()) != nullptr)) {
                // once it takes messages: the window is made and shown
                WaitForInputIdle(process.hProcess, 10000);
                GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
                break;
            }
            if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
        }
    }
    WaitForSingleObject(process.hProcess, 120000);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    const std::string result = "status " + std::to_string(status) + "\n" +
                               utf8(rowsFrom(console, first));
    const HANDLE file = CreateFileW(resultPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    WriteFile(file, result.data(), static_cast<DWORD>(result.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
