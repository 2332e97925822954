#pragma once
// sphere-render's output files, written whole or not at all: each is checked before anything is
// drawn, written to a temporary file beside it and flushed, and only once every output is written
// are they put in place under their names, one after the other. A pipe or a character device is
// written in place, before the renames (on POSIX systems through a descriptor opened before the
// drawing, never by its name again). One implementation for each system, chosen when linking.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace sphere::files {

class OutputFile {
public:
    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Finds the file path names and refuses what cannot be written; opens nothing that could
    // wait. Returns an error message, empty when the file can be written.
    std::string check(const std::string& path);

#if !defined(_WIN32)
    // Opens a pipe or a character device that check accepted, once every output is checked
    // (a pipe waits here for its reader); nothing for other files. Returns an error message,
    // empty on success.
    std::string openInPlace();
#endif

    // True when both name one file: the same file, or the same name in the same folder.
    bool isSameFileAs(const OutputFile& other) const;

    // Writes data to a temporary file beside the file and flushes it; for a pipe or a device,
    // keeps data (which must outlive putInPlace). Returns an error message, empty on success.
    std::string write(std::span<const std::uint8_t> data);

    // Writes the pipes and devices among files, then renames each written temporary over its
    // file. Returns the first error message, empty on success.
    static std::string putInPlace(std::span<OutputFile> files);

    // Removes the temporary file, if there is one.
    void discard();

    struct State;  // each system's own

private:
    std::unique_ptr<State> state;
};

}  // namespace sphere::files
