#include "core/program.h"

#include "core/lens_tables.h"
#include "core/renderer.h"
#include "core/x87_precision.h"
#include "platform/console.h"
#include "platform/palette.h"
#include "platform/process_status.h"
#include "platform/video.h"

namespace sphere {

static_assert(closedStatus == escapeStatus, "closing the window ends the program as Escape does");

namespace {

LensTables lensTables;  // filled once before the first pixel, read-only afterwards

// Reads the closing key; consumes both codes of an extended key.
void awaitFinalKey() {
    const std::int16_t code = readKey();
    if (code == escapeKey) {
        setVideoMode(textMode);
        terminate(escapeStatus);
    }
    if (code == extendedKeyPrefix) readKey();  // the second code, whatever it is
}

}  // namespace

std::int16_t runProgram(const Profile& profile) {
    useFullX87Precision();  // this thread computes the lens tables and the picture
    setVideoMode(profile.videoMode);
    programPalette(profile.palette);  // after the mode set, which reloads the default colours
    buildLensTables(profile, lensTables);
    renderScene(profile, lensTables);
    awaitFinalKey();
    setVideoMode(textMode);
    return 0;
}

}  // namespace sphere
