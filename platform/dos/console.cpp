// The console of the DOS programs: interrupt 21h functions 0Bh, 07h, 40h, 44h and 4Ch.
// Standard output goes straight through on a character device; redirected to a file it is
// held in a 512-byte buffer, written when full and when the process ends (DirectOrHeldOutput).
#include <cstdarg>
#include <cstddef>

#include "platform/console.h"
#include "platform/direct_or_held_output.h"
#include "platform/text_format.h"

namespace sphere {

namespace {

constexpr std::uint16_t standardOutputHandle = 1;
constexpr std::uint16_t characterDeviceBit = 0x0080;  // in the device word of IOCTL 4400h

struct DosRegisters {
    std::uint32_t ax = 0, bx = 0, cx = 0, dx = 0;
    bool carry = false;
};

// One interrupt 21h with AX to DX as given; the registers as DOS left them, and its carry flag.
// In the tiny model DS already holds the program's segment, so a pointer is its own offset.
DosRegisters dos(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                 std::uint16_t dx = 0) {
    DosRegisters r{ax, bx, cx, dx};
    std::uint8_t carry = 0;
    asm volatile("int $0x21\n\tsetc %4"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=qm"(carry)
                 :
                 : "memory", "cc", "esi", "edi");
    r.carry = carry != 0;
    return r;
}

std::uint16_t offsetOf(const void* data) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(data));
}

// Failed writes are ignored: nothing reports them.
void writeHandle(const char* data, std::size_t length) {
    if (length == 0) return;
    dos(0x4000, standardOutputHandle, static_cast<std::uint16_t>(length), offsetOf(data));
}

// A handle DOS cannot describe is written through, like the console.
bool standardOutputIsDevice() {
    const DosRegisters info = dos(0x4400, standardOutputHandle);
    return info.carry || (info.dx & characterDeviceBit) != 0;
}

// All zeros until text comes, so it lies in the uninitialised data the .COM file does not carry.
constinit DirectOrHeldOutput<writeHandle, standardOutputIsDevice> output;

}  // namespace

void writeStandardOutput(const char* text, std::size_t length) { output.write(text, length); }

bool keyAvailable() { return (dos(0x0B00).ax & 0xFF) != 0; }

std::int16_t readKey() { return static_cast<std::int16_t>(dos(0x0700).ax & 0xFF); }

void terminate(std::uint8_t status) {
    output.held.flush();
    dos(static_cast<std::uint16_t>(0x4C00 | status));
    __builtin_unreachable();
}

}  // namespace sphere
