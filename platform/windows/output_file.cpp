// sphere-render's output files on Windows. Each is written to a temporary file beside it, named
// here (.sphere-render-<16 hex digits>, as on Linux), in binary (bytes as they are), and flushed;
// putInPlace then replaces the file with it in one step each (ReplaceFileW, which keeps the
// replaced file's attributes and security, or MoveFileExW for a new one). The console's Ctrl-C
// and close remove the temporaries. A device (NUL, CON) is written in place. Names are UTF-8
// and reach the system as wide characters in their \\?\ form, so any name the file system
// takes works, up to the system's 32,767 characters: the MAX_PATH of the plain form is never met.
#include "platform/output_file.h"

#include <windows.h>

#include <ntsecapi.h>

#include <atomic>
#include <cstdio>

#include "platform/windows/wide_text.h"

namespace sphere::files {

struct OutputFile::State {
    std::string path;                    // as it was given, for messages
    std::wstring fullPath;               // the absolute name of the file, \\?\ form
    std::wstring folder;                 // its folder, where the temporary goes, with its '\'
    bool inPlace = false;                // a device
    std::span<const std::uint8_t> data;  // for a device, written by putInPlace
    std::wstring temporary;

    std::string refuse(const std::string& reason) const {
        return "cannot write '" + path + "': " + reason;
    }
    std::string failed(DWORD error) const;  // the message for a system error code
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

// The \\?\ form of an absolute path that GetFullPathNameW made (no '.', '..' or '/' left in
// it): the system takes it as it stands, past MAX_PATH, whatever the long-path setting.
std::wstring extendedPath(const std::wstring& fullPath) {
    if (fullPath.rfind(L"\\\\?\\", 0) == 0 || fullPath.rfind(L"\\\\.\\", 0) == 0) return fullPath;
    if (fullPath.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + fullPath.substr(2);
    return L"\\\\?\\" + fullPath;
}

std::wstring folderOf(const std::wstring& fullPath) {
    return fullPath.substr(0, fullPath.find_last_of(L'\\') + 1);
}

// NUL, CON and the other names the system keeps for its devices: the full path the system
// makes of them is their \\.\ name (which names count differs between Windows versions).
bool namesDevice(const std::wstring& fullPath) { return fullPath.rfind(L"\\\\.\\", 0) == 0; }

std::string systemMessage(DWORD error) {
    // a failed call that set no error must not read as "The operation completed successfully"
    if (error == ERROR_SUCCESS) return "the system gave no reason";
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

// The most characters a name in the folder may have on its file system (255 on NTFS).
std::size_t longestName(const std::wstring& folder) {
    const HANDLE handle = CreateFileW(folder.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::wstring::npos;  // not known: the rename tells
    DWORD longest = 0;
    const bool known = GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, &longest, nullptr,
                                                     nullptr, 0) != 0;
    CloseHandle(handle);
    return known && longest > 0 ? longest : std::wstring::npos;
}

// False with the reason in GetLastError; a write that takes nothing without one is a full disk.
bool writeAll(HANDLE handle, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        const DWORD part = data.size() < 0x100000 ? static_cast<DWORD>(data.size()) : 0x100000;
        DWORD written = 0;
        if (WriteFile(handle, data.data(), part, &written, nullptr) == 0) return false;
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        data = data.subspan(written);
    }
    return true;
}

std::wstring temporaryName() {
    std::uint64_t random = 0;
    if (RtlGenRandom(&random, sizeof random) == FALSE) {
        static std::uint64_t count = 0;  // no random source: still unique on this machine
        random = (std::uint64_t{GetCurrentProcessId()} << 32) + ++count;
    }
    wchar_t name[32];
    std::swprintf(name, 32, L".sphere-render-%016llx", static_cast<unsigned long long>(random));
    return name;
}

// A new file of a name of its own in folder, shared for deletion (so that the Ctrl-C handler
// can remove it while it is open); INVALID_HANDLE_VALUE with the reason in GetLastError.
HANDLE createTemporary(const std::wstring& folder, std::wstring& name, DWORD flags) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = folder + temporaryName();
        const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return handle;
    }
    return INVALID_HANDLE_VALUE;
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

std::string OutputFile::State::failed(DWORD error) const { return refuse(systemMessage(error)); }

OutputFile::OutputFile() : state(std::make_unique<State>()) {}

OutputFile::~OutputFile() { discard(); }

std::string OutputFile::check(const std::string& path) {
    State& file = *state;
    file.path = path;
    const std::wstring fullPath = absolutePath(windows::wideText(path));
    if (fullPath.empty()) return file.failed(GetLastError());
    if (namesDevice(fullPath)) {
        file.fullPath = fullPath;
        file.inPlace = true;
        return {};
    }
    if (fullPath.back() == L'\\') return file.refuse("it names no file");
    file.fullPath = extendedPath(fullPath);
    const DWORD attributes = GetFileAttributesW(file.fullPath.c_str());
    const DWORD missing = attributes == noAttributes ? GetLastError() : ERROR_SUCCESS;
    if (attributes != noAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return file.refuse("it is a directory");
    }
    if (attributes != noAttributes && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return file.refuse("it is read-only");
    }
    // a name the file system cannot hold (too long, a character it refuses), or a missing folder
    if (missing != ERROR_SUCCESS && missing != ERROR_FILE_NOT_FOUND) return file.failed(missing);
    file.folder = folderOf(file.fullPath);
    const DWORD folderAttributes = GetFileAttributesW(file.folder.c_str());
    if (folderAttributes == noAttributes) return file.failed(GetLastError());
    if ((folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return file.refuse("its folder is a file");
    }
    // a name longer than the file system takes would only fail at the rename
    if (fullPath.size() - folderOf(fullPath).size() > longestName(file.folder)) {
        return file.failed(ERROR_FILENAME_EXCED_RANGE);
    }
    // a folder where no file can be made (no right to, a read-only disk) is known now: a trial
    // temporary, gone when closed
    std::wstring trial;
    const HANDLE handle = createTemporary(file.folder, trial, FILE_FLAG_DELETE_ON_CLOSE);
    if (handle == INVALID_HANDLE_VALUE) return file.failed(GetLastError());
    CloseHandle(handle);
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
    const HANDLE handle = createTemporary(file.folder, file.temporary, 0);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        file.temporary.clear();
        return file.failed(error);
    }
    keepTemporary(file.temporary);
    const bool written = writeAll(handle, data) && FlushFileBuffers(handle) != 0;
    const DWORD error = written ? ERROR_SUCCESS : GetLastError();
    CloseHandle(handle);
    if (written) return {};
    forgetTemporary(file, true);
    return file.failed(error);
}

std::string OutputFile::putInPlace(std::span<OutputFile> files) {
    for (OutputFile& output : files) {
        State& file = *output.state;
        if (!file.inPlace) continue;
        const HANDLE handle = CreateFileW(file.fullPath.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return file.failed(GetLastError());
        const bool written = writeAll(handle, file.data);
        const DWORD error = written ? ERROR_SUCCESS : GetLastError();
        CloseHandle(handle);
        if (!written) return file.failed(error);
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
            return file.failed(GetLastError());
        }
        forgetTemporary(file, false);
    }
    return {};
}

void OutputFile::discard() {
    if (!state->temporary.empty()) forgetTemporary(*state, true);
}

}  // namespace sphere::files
