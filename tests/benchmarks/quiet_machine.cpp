// The machine the render benchmark draws on: the emulated adapter, a keyboard where no key is
// ever pressed, and a standard output that keeps nothing. The lens tables of sphere640 write
// the start line each time they are built, thousands of times a run; the benchmark's output is
// its table alone.
#include <cstdlib>

#include "platform/adapter/adapter.h"
#include "platform/console.h"
#include "platform/text_format.h"
#include "platform/video.h"

namespace sphere {

void setVideoMode(std::uint8_t mode) { vga::loadMode(vga::adapter(), mode); }

bool keyAvailable() { return false; }

std::int16_t readKey() { return 13; }  // Enter

void terminate(std::uint8_t status) { std::exit(status); }

void writeStandardOutput(const char* /*text*/, std::size_t /*length*/) {}

}  // namespace sphere
