#pragma once
// The page around the program, as the web backend reaches it: the canvas, the console area,
// the browser's turns, and the end of the run. Each call is a function of the page's script
// (page.js), which hands its functions to the module it starts.
#include <cstddef>
#include <cstdint>

namespace sphere::web::page {

// Shows the image on the canvas (whose size follows the image's), of which the rows from
// firstChanged to lastChanged are new, and the rows finished so far.
void show(const std::uint8_t* rgba, int width, int height, int firstChanged, int lastChanged,
          std::int32_t rowsFinished);

// The canvas's picture is the one the link saves: the graphics screen as the program left it.
void keepPicture();

// Text to the console area under the canvas, as it is written.
void writeConsole(const char* text, std::size_t length);

// The program waits for its closing key (the page says so).
void announceKeyWait();

// The process has ended with this status.
void announceEnd(std::uint8_t status);

// Gives the browser its turn: back after delayMs milliseconds, or at once after the browser's
// pending work for 0. Keys pressed meanwhile are in the type-ahead on return.
void takeTurn(double delayMs);

// Waits until a key press has put codes in the type-ahead.
void awaitKeyPress();

// Never returns: the program's run is over, and the page starts a new one to run it again.
[[noreturn]] void stopForGood();

// Milliseconds on the page's clock.
double now();

}  // namespace sphere::web::page
