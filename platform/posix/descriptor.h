/*
 * Owns at most one file descriptor, with -1 for none, and can be moved but not copied.
 */
#pragma once
// A descriptor closed with its owner.
#include <utility>

#include <unistd.h>

namespace sphere::posix {

class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : descriptor(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        // The old descriptor passes to other, whose destructor closes it: for a temporary, as the
        // statement ends.
        std::swap(descriptor, other.descriptor);
        return *this;
    }
    ~Descriptor() {
        if (descriptor >= 0) ::close(descriptor);
    }
    int get() const { return descriptor; }
    int release() { return std::exchange(descriptor, -1); }

private:
    int descriptor;
};

}  // namespace sphere::posix
