#pragma once
// What the window backend asks a Wayland compositor before SDL's Wayland driver starts: SDL 2.26
// takes a seat (the keyboard and pointer) for granted as it starts, and dies of a null pointer
// on a compositor that offers none. Built only where Wayland's client headers are.
namespace sphere::sdl::wayland {

// The compositor that the environment names (WAYLAND_DISPLAY) offers a seat. False with reason
// set if it offers none; true where it cannot be asked (libwayland-client missing, no
// compositor there), for SDL's driver to fail as it does.
bool offersSeat(const char*& reason);

}  // namespace sphere::sdl::wayland
