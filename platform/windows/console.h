#pragma once
// Whether a standard handle of this process is a console, where text shows as it is written.
namespace sphere::windows {

bool standardErrorIsConsole();

}  // namespace sphere::windows
