// Compiled into each executable with its own name.
#include "platform/windows/window/window.h"

const char* const sphere::windows::programName = SPHERE_PROGRAM_NAME;
