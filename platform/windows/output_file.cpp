// sphere-render's output files on Windows. Each is written to a temporary file beside it, from
// GetTempFileNameW, in binary (bytes as they are), and flushed; putInPlace then replaces the
// file with it in one step each (ReplaceFileW, which keeps the replaced file's attributes and
// security, or MoveFileExW for a new one). The console's Ctrl-C and close remove the temporaries.
// A device (NUL, CON) is written in place. Names are UTF-8 and reach the system as wide
// characters, so any name the file system takes works.
#include "platform/output_file.h"

#include <windows.h>

#include <atomic>

#include "platform/windows/wide_text.h"

namespace sphere::files {

struct OutputFile::State {
    std::string path;                    // as it was given, for messages
    std::wstring fullPath;               // the absolute name of the file
    std::wstring folder;                 // its folder, where the temporary goes
    bool inPlace = false;                // a device
    std::span<const std::uint8_t> data;  // for a device, written by putInPlace
    std::wstring temporary;

    std::string refuse(const std::string& reason) const {
        return "cannot write '" + path + "': " + reason;
    }
    std::string failed() const;  // the message for GetLastError
};

namespace {

constexpr DWORD noAttributes = INVALID_FILE_ATTRIBUTES;

std::wstring absolutePath(const std::wstring& path) {
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return {};
    std::wstring full(length, L'\0');
    full.resize(GetFullPathNameW(path.c_str(), length, full.data(), nullptr));
    return full;
}

std::wstring folderOf(const std::wstring& fullPath) {
    const std::size_t separator = fullPath.find_last_of(L"\\/");
    return separator == std::wstring::npos ? L"." : fullPath.substr(0, separator + 1);
}

// NUL, CON and the other names the system keeps for its devices: the full path the system
// makes of them is their \\.\ name (which names count differs between Windows versions).
bool namesDevice(const std::wstring& fullPath) { return fullPath.rfind(L"\\\\.\\", 0) == 0; }

std::string systemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring{};
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L'.' || message.back() == L' ')) {
        message.pop_back();
    }
    if (message.empty()) return "system error " + std::to_string(error);
    return windows::utf8Text(message);
}

bool writeAll(HANDLE handle, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        const DWORD part = data.size() < 0x100000 ? static_cast<DWORD>(data.size()) : 0x100000;
        DWORD written = 0;
        if (WriteFile(handle, data.data(), part, &written, nullptr) == 0 || written == 0) {
            return false;
        }
        data = data.subspan(written);
    }
    return true;
}

// The temporaries on the disk now, for the console's Ctrl-C and close handler, which runs on a
// thread of its own while the drawing goes on and removes them before the process ends.
std::atomic<const wchar_t*> temporaries[2];

BOOL WINAPI removeTemporaries(DWORD) {
    for (auto& temporary : temporaries) {
        if (const wchar_t* name = temporary.exchange(nullptr)) DeleteFileW(name);
    }
    return FALSE;  // and the process ends as it would have
}

void keepTemporary(const std::wstring& name) {
    static const bool handled = SetConsoleCtrlHandler(removeTemporaries, TRUE) != 0;
    static_cast<void>(handled);
    for (auto& temporary : temporaries) {
        const wchar_t* none = nullptr;
        if (temporary.compare_exchange_strong(none, name.c_str())) return;
    }
}

void forgetTemporary(OutputFile::State& file, bool remove) {
    for (auto& temporary : temporaries) {
        const wchar_t* kept = file.temporary.c_str();
        temporary.compare_exchange_strong(kept, nullptr);
    }
    if (remove) DeleteFileW(file.temporary.c_str());
    file.temporary.clear();
}

}  // namespace

std::string OutputFile::State::failed() const { return refuse(systemMessage(GetLastError())); }

OutputFile::OutputFile() : state(std::make_unique<State>()) {}

OutputFile::~OutputFile() { discard(); }

std::string OutputFile::check(const std::string& path) {
    State& file = *state;
    file.path = path;
    file.fullPath = absolutePath(windows::wideText(path));
    if (file.fullPath.empty()) return file.failed();
    if (namesDevice(file.fullPath)) {
        file.inPlace = true;
        return {};
    }
    if (file.fullPath.back() == L'\\' || file.fullPath.back() == L'/') {
        return file.refuse("it names no file");
    }
    const DWORD attributes = GetFileAttributesW(file.fullPath.c_str());
    if (attributes != noAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return file.refuse("it is a directory");
    }
    if (attributes != noAttributes && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return file.refuse("it is read-only");
    }
    file.folder = folderOf(file.fullPath);
    const DWORD folderAttributes = GetFileAttributesW(file.folder.c_str());
    if (folderAttributes == noAttributes) return file.failed();
    if ((folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return file.refuse("its folder is a file");
    }
    return {};
}

bool OutputFile::isSameFileAs(const OutputFile& other) const {
    const State &a = *state, &b = *other.state;
    if (a.inPlace || b.inPlace) return false;
    return CompareStringOrdinal(a.fullPath.c_str(), -1, b.fullPath.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::string OutputFile::write(std::span<const std::uint8_t> data) {
    State& file = *state;
    if (file.inPlace) {
        file.data = data;
        return {};
    }
    // a name of the folder's own that no other file has: GetTempFileNameW makes the file
    wchar_t name[MAX_PATH + 1];
    if (file.folder.size() + 14 > MAX_PATH ||
        GetTempFileNameW(file.folder.c_str(), L"sph", 0, name) == 0) {
        return file.failed();
    }
    file.temporary = name;
    keepTemporary(file.temporary);
    // shared for deletion, so that the Ctrl-C handler can remove it while it is open
    const HANDLE handle = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                      TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const std::string message = file.failed();
        forgetTemporary(file, true);
        return message;
    }
    const bool written = writeAll(handle, data) && FlushFileBuffers(handle) != 0;
    const std::string message = written ? std::string{} : file.failed();
    CloseHandle(handle);
    if (!written) forgetTemporary(file, true);
    return message;
}

std::string OutputFile::putInPlace(std::span<OutputFile> files) {
    for (OutputFile& output : files) {
        State& file = *output.state;
        if (!file.inPlace) continue;
        const HANDLE handle = CreateFileW(file.fullPath.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return file.failed();
        const bool written = writeAll(handle, file.data);
        const std::string message = written ? std::string{} : file.failed();
        CloseHandle(handle);
        if (!written) return message;
    }
    for (OutputFile& output : files) {
        State& file = *output.state;
        if (file.temporary.empty()) continue;
        // ReplaceFileW keeps what the old file had (attributes, security); a file that is not
        // there (any more) is moved in
        const bool replaced = GetFileAttributesW(file.fullPath.c_str()) != noAttributes &&
                              ReplaceFileW(file.fullPath.c_str(), file.temporary.c_str(), nullptr,
                                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
        if (!replaced && MoveFileExW(file.temporary.c_str(), file.fullPath.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
            return file.failed();
        }
        forgetTemporary(file, false);
    }
    return {};
}

void OutputFile::discard() {
    if (!state->temporary.empty()) forgetTemporary(*state, true);
}

}  // namespace sphere::files
