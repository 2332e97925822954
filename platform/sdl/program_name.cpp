// Compiled into each executable with its own name.
#include "platform/sdl/window.h"

const char* const sphere::sdl::programName = SPHERE_PROGRAM_NAME;
