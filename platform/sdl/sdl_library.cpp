#include "platform/sdl/sdl_library.h"

#include <type_traits>

#include <dlfcn.h>

namespace sphere::sdl {

namespace {

constexpr const char* libraryName = "libSDL2-2.0.so.0";  // the name every SDL 2 release keeps

}  // namespace

Library libsdl;

bool loadLibrary(const char*& reason) {
    // Never closed: SDL stays in use until the process ends. Bound lazily: of the many libraries
    // SDL brings (sound and its codecs among them), most calls are never made; each function
    // used here is found below.
    void* const library = dlopen(libraryName, RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        reason = dlerror();
        return false;
    }
    bool found = true;
    const auto find = [&](auto& function, const char* name) {
        using Pointer = std::remove_reference_t<decltype(function)>;
        function = reinterpret_cast<Pointer>(dlsym(library, name));
        if (function == nullptr && found) {
            found = false;
            reason = dlerror();
        }
    };
#define SPHERE_SDL_FIND(name) find(libsdl.name, "SDL_" #name);
    SPHERE_SDL_FUNCTIONS(SPHERE_SDL_FIND)
#undef SPHERE_SDL_FIND
    return found;
}

}  // namespace sphere::sdl
