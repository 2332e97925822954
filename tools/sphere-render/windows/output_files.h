#pragma once
// Output files on Windows, written whole or not at all: the data goes to a temporary file
// beside the target, which then takes the target's place in one step (ReplaceFileW, which keeps
// a replaced file's attributes and security, or MoveFileExW for a new file). Bytes are written
// as they are, in binary. A device (NUL, CON) is written in place. Names are UTF-8 and reach
// the system as wide characters, so any name the file system takes works.
#include <cstdint>
#include <span>
#include <string>

namespace sphere::render {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Finds the file path names and checks that it can be written. Returns an error message,
    // empty on success.
    std::string resolve(const std::string& path);

    // True when both name one file.
    bool isSameFileAs(const OutputFile& other) const;

    // Makes the temporary file to be filled, or opens the device; returns an error message,
    // empty on success.
    std::string open();

    // Writes data and puts it in place; returns an error message, empty on success. On
    // failure nothing is left behind and a replaced file stays as it was.
    std::string commit(std::span<const std::uint8_t> data);

    // Removes what open made, if anything.
    void discard();

    const std::string& path() const { return target; }

private:
    std::string refuse(const std::string& reason) const;
    std::string failed() const;  // the message for GetLastError

    std::string target;     // as it was given, for messages
    std::wstring fullPath;  // the absolute name of the file
    std::wstring folder;    // its folder, where the temporary goes
    bool exists = false;
    bool inPlace = false;  // a device
    void* handle = nullptr;
    std::wstring temporary;
};

}  // namespace sphere::render
