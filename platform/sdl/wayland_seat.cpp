#include "platform/sdl/wayland_seat.h"

#include <cstdint>
#include <cstring>

#include <dlfcn.h>

#include <wayland-client-core.h>
#include <wayland-client-protocol.h>

namespace sphere::sdl::wayland {

namespace {

constexpr const char* libraryName = "libwayland-client.so.0";  // the one SDL's driver loads

// The few calls the question needs, from the library SDL's driver loads too; linked to the
// program, it would be needed where no Wayland is.
struct Client {
    decltype(&::wl_display_connect) displayConnect = nullptr;
    decltype(&::wl_display_disconnect) displayDisconnect = nullptr;
    decltype(&::wl_display_roundtrip) displayRoundtrip = nullptr;
    decltype(&::wl_proxy_marshal_constructor) proxyMarshalConstructor = nullptr;
    decltype(&::wl_proxy_add_listener) proxyAddListener = nullptr;
    decltype(&::wl_proxy_destroy) proxyDestroy = nullptr;
    const wl_interface* registryInterface = nullptr;
};

template <typename Pointer>
bool find(void* library, Pointer& pointer, const char* name) {
    pointer = reinterpret_cast<Pointer>(dlsym(library, name));
    return pointer != nullptr;
}

bool load(Client& client) {
    // never closed: SDL's driver uses the same library until the process ends
    void* const library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    return library != nullptr && find(library, client.displayConnect, "wl_display_connect") &&
           find(library, client.displayDisconnect, "wl_display_disconnect") &&
           find(library, client.displayRoundtrip, "wl_display_roundtrip") &&
           find(library, client.proxyMarshalConstructor, "wl_proxy_marshal_constructor") &&
           find(library, client.proxyAddListener, "wl_proxy_add_listener") &&
           find(library, client.proxyDestroy, "wl_proxy_destroy") &&
           find(library, client.registryInterface, "wl_registry_interface");
}

void noteGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(data) = true;
}

void ignoreRemoval(void*, wl_registry*, std::uint32_t) {}

wl_registry_listener listener{noteGlobal, ignoreRemoval};

}  // namespace

bool offersSeat(const char*& reason) {
    Client client;
    if (!load(client)) return true;
    wl_display* const display = client.displayConnect(nullptr);
    if (display == nullptr) return true;
    // the compositor announces its globals, a seat among them, in answer to the registry's
    // creation: one round trip hears them all
    bool seat = false;
    bool asked = false;
    wl_proxy* const registry = client.proxyMarshalConstructor(reinterpret_cast<wl_proxy*>(display),
                                                              WL_DISPLAY_GET_REGISTRY,
                                                              client.registryInterface, nullptr);
    if (registry != nullptr) {
        client.proxyAddListener(registry, reinterpret_cast<void (**)()>(&listener), &seat);
        asked = client.displayRoundtrip(display) >= 0;
        client.proxyDestroy(registry);
    }
    client.displayDisconnect(display);
    if (asked && !seat) reason = "the compositor offers no seat";
    return !asked || seat;
}

}  // namespace sphere::sdl::wayland
