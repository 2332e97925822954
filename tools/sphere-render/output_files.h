#pragma once
// Output files written whole or not at all. The file a path names (through any symbolic links)
// is found and checked before anything is drawn. A regular file is written as an unnamed file
// in its folder and linked in under its name only when it is complete, so a process that dies
// on the way leaves nothing behind; where the file system cannot make unnamed files, a named
// temporary file beside it is removed on every signal that ends the process. A pipe or a
// character device is written in place.
#include <cstdint>
#include <span>
#include <string>

#include <sys/stat.h>

namespace sphere::render {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Finds the file path names and checks that it can be written; opens nothing that could
    // wait. Returns an error message, empty on success.
    std::string resolve(const std::string& path);

    // True when both name one file: the same file, or the same name in the same folder.
    bool isSameFileAs(const OutputFile& other) const;

    // Makes the file to be filled, or opens the pipe or device (which may wait for a reader);
    // returns an error message, empty on success.
    std::string open();

    // Writes data and puts it in place; returns an error message, empty on success. On
    // failure nothing is left behind and a replaced file stays as it was.
    std::string commit(std::span<const std::uint8_t> data);

    // Removes what open made, if anything.
    void discard();

    const std::string& path() const { return target; }

private:
    enum class Kind { Replaced, InPlace };

    std::string refuse(const std::string& reason) const;
    std::string failed() const;  // the message for errno
    std::string linkIn();

    std::string target;      // as it was given, for messages
    int folder = -1;         // the folder of the file the path names, at the end of any links
    struct stat folderStatus {};
    std::string name;        // its name in folder
    bool exists = false;
    struct stat existing {};  // the file that is there, when it exists
    Kind kind = Kind::Replaced;
    int descriptor = -1;
    std::string temporary;   // a named temporary file in folder, when no unnamed one could be made
};

}  // namespace sphere::render
