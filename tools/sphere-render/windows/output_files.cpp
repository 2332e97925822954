/*
 * Writes an output file by filling a temporary in the target's folder and swapping it in once it
 * is complete; a device is written directly. The calls go in order: resolve fixes the full path
 * and folder, open creates the temporary or opens the device, and commit writes, flushes, closes
 * and swaps. Failures after the temporary exists go through discard, which the destructor also
 * calls. The temporaries' names are shared with a console handler on another thread through two
 * atomic slots, which hold pointers into the objects' own strings.
 */
#include "windows/output_files.h"

#include <windows.h>

#include <atomic>

#include "platform/windows/wide_text.h"

namespace sphere::render {

namespace {

constexpr DWORD noAttributes = INVALID_FILE_ATTRIBUTES;

std::wstring absolutePath(const std::wstring& path) {
    // With no buffer the call returns the size including the terminator, and the second call the
    // length without it: for C:\a.png, 9 and then 8. The resize drops the spare character.
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return {};
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(written);
    return full;
}

std::wstring folderOf(const std::wstring& fullPath) {
    const std::size_t separator = fullPath.find_last_of(L"\\/");
    return separator == std::wstring::npos ? L"." : fullPath.substr(0, separator + 1);
}

// NUL, CON and the other names the system keeps for its devices: the full path the system
// makes of them is their \\.\ name (which names count differs between Windows versions).
bool namesDevice(const std::wstring& fullPath) { return fullPath.rfind(L"\\\\.\\", 0) == 0; }

// The system allocates the text, hence LocalFree. Trailing line ends, dots and spaces are cut so
// that the message fits at the end of a sentence; if nothing is left, the number is reported.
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
        // At most 1 MiB goes into one call, so the size fits a DWORD: 2.5 MiB takes at least three
        // calls. A short write just advances the span, while a write of 0 bytes counts as failure,
        // since the loop would otherwise never end.
        const DWORD part = data.size() < 0x100000 ? static_cast<DWORD>(data.size()) : 0x100000;
        DWORD written = 0;
        if (WriteFile(handle, data.data(), part, &written, nullptr) == 0 || written == 0) {
            return false;
        }
        data = data.subspan(written);
    }
    return true;
}

// The temporaries being filled, for the console's Ctrl-C and close handler, which runs on a
// thread of its own while the drawing goes on and removes them before the process ends.
std::atomic<const wchar_t*> openTemporaries[2];

BOOL WINAPI removeTemporaries(DWORD) {
    for (auto& temporary : openTemporaries) {
        // The exchange empties the slot as it takes the name, so a second event does not find it
        // again.
        if (const wchar_t* name = temporary.exchange(nullptr)) DeleteFileW(name);
    }
    return FALSE;  // and the process ends as it would have
}

// The slot stores the string's own pointer, not a copy: name must stay unchanged and alive until
// forgetTemporary. The static registers the handler once, on first use.
void keepTemporary(const std::wstring& name) {
    static const bool handled = SetConsoleCtrlHandler(removeTemporaries, TRUE) != 0;
    static_cast<void>(handled);
    for (auto& temporary : openTemporaries) {
        const wchar_t* none = nullptr;
        if (temporary.compare_exchange_strong(none, name.c_str())) return;
    }
}

// Matches by pointer, not by text, so it needs the very string given to keepTemporary. A failed
// exchange overwrites kept, which is why it is set anew for each slot. A name in no slot changes
// nothing.
void forgetTemporary(const std::wstring& name) {
    for (auto& temporary : openTemporaries) {
        const wchar_t* kept = name.c_str();
        temporary.compare_exchange_strong(kept, nullptr);
    }
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

std::string OutputFile::refuse(const std::string& reason) const {
    return "cannot write '" + target + "': " + reason;
}

// Reads the calling thread's last error, so it must run before any other system call can overwrite
// it.
std::string OutputFile::failed() const { return refuse(systemMessage(GetLastError())); }

std::string OutputFile::resolve(const std::string& path) {
    target = path;
    fullPath = absolutePath(windows::wideText(path));
    if (fullPath.empty()) return failed();
    // A device has no folder to check and no temporary, so the checks below are skipped.
    if (namesDevice(fullPath)) {
        inPlace = true;
        return {};
    }
    if (fullPath.back() == L'\\' || fullPath.back() == L'/') return refuse("it names no file");
    const DWORD attributes = GetFileAttributesW(fullPath.c_str());
    // A missing file is no error here, as commit can move a new one in; its folder, though, must
    // exist.
    exists = attributes != noAttributes;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return refuse("it is a directory");
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return refuse("it is read-only");
    folder = folderOf(fullPath);
    const DWORD folderAttributes = GetFileAttributesW(folder.c_str());
    if (folderAttributes == noAttributes) return failed();
    if ((folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return refuse("its folder is a file");
    return {};
}

// Compares the full paths as text, ignoring case: C:\Out\A.PNG equals c:\out\a.png. Devices never
// match, so two outputs may both go to NUL.
bool OutputFile::isSameFileAs(const OutputFile& other) const {
    if (inPlace || other.inPlace) return false;
    return CompareStringOrdinal(fullPath.c_str(), -1, other.fullPath.c_str(), -1, TRUE) ==
           CSTR_EQUAL;
}

std::string OutputFile::open() {
    if (inPlace) {
        handle = CreateFileW(fullPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            // Null is the one mark for "not open" that commit and discard test for.
            handle = nullptr;
            return failed();
        }
        return {};
    }
    // A name of the folder's own that no other file has: GetTempFileNameW makes the file.
    wchar_t name[MAX_PATH + 16];
    if (folder.size() + 14 >= MAX_PATH + 16 ||
        GetTempFileNameW(folder.c_str(), L"sph", 0, name) == 0) {
        return failed();
    }
    // The member is set before it is registered, because the slot will point into it.
    temporary = name;
    keepTemporary(temporary);
    // shared for deletion, so that the Ctrl-C handler can remove it while it is open
    handle = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, TRUNCATE_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        handle = nullptr;
        // The message is built before discard, whose own system calls could change the last error.
        std::string error = failed();
        discard();
        return error;
    }
    return {};
}

std::string OutputFile::commit(std::span<const std::uint8_t> data) {
    if (handle == nullptr) return refuse("it was not opened");
    // The flush comes before the swap, so the data is on its way to disk before the file takes the
    // target's name. Devices are not flushed.
    const bool written = writeAll(handle, data) && (inPlace || FlushFileBuffers(handle) != 0);
    std::string error = written ? std::string{} : failed();
    // Closed before the swap, because this handle shares the file for deletion only and would
    // block ReplaceFileW from reading it.
    CloseHandle(handle);
    handle = nullptr;
    if (inPlace || !error.empty()) {
        discard();
        return error;
    }
    // From here the console handler no longer deletes the file while it is being moved.
    forgetTemporary(temporary);
    // ReplaceFileW keeps what the old file had (attributes, security); a file that is not there
    // (any more) is moved in.
    const bool replaced = GetFileAttributesW(fullPath.c_str()) != noAttributes &&
                          ReplaceFileW(fullPath.c_str(), temporary.c_str(), nullptr,
                                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
    // Also reached when ReplaceFileW fails on an existing target; the move then replaces it
    // without carrying over its attributes.
    if (!replaced && MoveFileExW(temporary.c_str(), fullPath.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        error = failed();
        discard();
        return error;
    }
    // The temporary's name is gone after the swap; clearing it keeps the destructor from deleting
    // anything under it.
    temporary.clear();
    return {};
}

// Closes before deleting, since a file deleted while open lasts until its handle is closed. Both
// members are reset, so a repeated call does nothing.
void OutputFile::discard() {
    if (handle != nullptr) {
        CloseHandle(handle);
        handle = nullptr;
    }
    if (!temporary.empty()) {
        forgetTemporary(temporary);
        DeleteFileW(temporary.c_str());
        temporary.clear();
    }
}

}  // namespace sphere::render
