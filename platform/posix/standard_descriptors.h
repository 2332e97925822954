#pragma once
// Descriptors 0, 1 and 2 as every program expects them: open. A program started with one of them
// closed would otherwise hand that number to the first file or connection it opens, and its own
// text, or a prompt for input, would go there.
namespace sphere::posix {

// Opens /dev/null on each of descriptors 0–2 that is closed (where it cannot be opened, a
// descriptor that reads and writes nothing). Call first thing, before anything opens a file.
void openStandardDescriptors();

// A reader that left makes a write to its pipe fail, as any other failed write, instead of
// ending the process (SIGPIPE ignored). Done before the first write to standard output.
void treatClosedPipesAsFailedWrites();

}  // namespace sphere::posix
