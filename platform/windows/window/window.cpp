/*
 * Keeps one window in step with the emulated adapter through a single shared record that the
 * window procedure reads too, as Windows passes it nothing of the program's. A mode set opens or
 * drops the window. After that, drawing marks rows on the adapter, showChanges paints them, and
 * takeMessages lends its queue to the handlers for as long as it dispatches. Closing by the user
 * sets only an atomic flag, which the program has to ask for.
 */
#include "platform/windows/window/window.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>

#include "platform/process_status.h"
#include "platform/windows/standard_error.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/window/key_translation.h"

namespace sphere::windows {

namespace {

constexpr wchar_t windowClassName[] = L"SphereScreen";

// Laid out as a BITMAPINFO whose colour table has its full length: the system's own type declares
// a single entry, so a pointer to this one is cast when painting.
struct Palettized {
    BITMAPINFOHEADER header;
    RGBQUAD colours[vga::dacRegisterCount];
};

struct Window {
    HWND handle = nullptr;
    int width = 0, height = 0;  // the screen's pixels
    int scale = 1;
    Palettized bitmap{};
    // Borrowed from the caller of openWindow, so the adapter must outlive the window; null again
    // once the window is closed.
    const vga::Adapter* screen = nullptr;
    std::deque<std::uint8_t>* typeAhead = nullptr;  // while messages are taken
    KeyTranslator translator;
};

Window window;
std::atomic<bool> closed{false};  // also set by the console's handler, on a thread of its own

// The table is indexed by pixel value, not by DAC register: seenColour follows the mode's mapping,
// so a frame byte can go to the system untranslated.
void loadColours(const vga::Adapter& screen) {
    for (std::uint16_t value = 0; value < vga::dacRegisterCount; ++value) {
        const vga::Rgb seen = vga::seenColour(screen, static_cast<std::uint8_t>(value));
        window.bitmap.colours[value] = {seen.blue, seen.green, seen.red, 0};
    }
}

// Rows first to last of the frame onto the window.
void paintRows(HDC context, int first, int last) {
    // A paint can arrive with no screen to read, and an empty range would give a DIB of no height.
    if (window.screen == nullptr || last < first) return;
    const int rows = last - first + 1;
    // a top-down DIB of the rows alone: its first row is row first of the frame
    Palettized part = window.bitmap;
    // Negative height means top-down. Rows 10 to 12 of a 640-pixel screen at scale 2 give height
    // -3, source offset 6400 and a target 1280 by 6 at y 20. DIB rows are padded to four bytes, so
    // the frame can be passed directly only for widths divisible by 4, such as 320 and 640.
    part.header.biHeight = -rows;
    StretchDIBits(context, 0, first * window.scale, window.width * window.scale,
                  rows * window.scale, 0, 0, window.width, rows,
                  window.screen->frame.data() + static_cast<std::size_t>(first) * window.width,
                  reinterpret_cast<const BITMAPINFO*>(&part), DIB_RGB_COLORS, SRCCOPY);
}

void keyDown(WPARAM virtualKey, LPARAM details) {
    // Bits 16 to 23 of the details hold the scan code, and bit 24 tells keys such as the right
    // Ctrl from their twins.
    const auto scanCode = static_cast<std::uint8_t>((details >> 16) & 0xFF);
    const bool extendedKey = ((details >> 24) & 1) != 0;
    pc::Key place = placeOfScanCode(scanCode, extendedKey);
    // Pause, alone or with Ctrl (VK_CANCEL), is told by its virtual key, overriding the place
    // found from the scan code.
    if (virtualKey == VK_PAUSE || virtualKey == VK_CANCEL) place = pc::Key::Pause;
    // The mask drops the dead-key flag in the top bit. Letters come back as capitals whatever
    // Shift does, so 'A' (65) becomes 'a' (97); a character outside ASCII becomes 0.
    const UINT typed = MapVirtualKeyW(static_cast<UINT>(virtualKey), MAPVK_VK_TO_CHAR) & 0x7FFF;
    auto character = static_cast<std::uint8_t>(typed > 0 && typed < 128 ? typed : 0);
    if (character >= 'A' && character <= 'Z') character = static_cast<std::uint8_t>(character + 32);
    const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
    // Windows reports AltGr as right Alt together with left Ctrl. Without this test a character
    // typed with AltGr would look like a Ctrl+Alt combination.
    const bool altGr = down(VK_RMENU) && down(VK_LCONTROL);
    const std::vector<std::uint8_t> codes = window.translator.keyDown({
        .place = place,
        .character = character,
        .shift = down(VK_SHIFT),
        .ctrl = down(VK_CONTROL) && !altGr,
        .alt = down(VK_MENU) && !altGr,
        .altGr = altGr,
        .numLock = (GetKeyState(VK_NUMLOCK) & 1) != 0,
    });
    // Outside takeMessages there is no queue: the translator has still seen the press, but its
    // codes are dropped.
    if (window.typeAhead != nullptr)
        window.typeAhead->insert(window.typeAhead->end(), codes.begin(), codes.end());
}

LRESULT CALLBACK windowProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC context = BeginPaint(handle, &paint);
            // The whole frame is offered, and the context from BeginPaint clips it to the damaged
            // part. BeginPaint also validates that part; otherwise WM_PAINT would come again
            // without end.
            paintRows(context, 0, window.height - 1);
            EndPaint(handle, &paint);
            return 0;
        }
        case WM_KEYDOWN:
            keyDown(wParam, lParam);
            return 0;
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4) break;  // Alt+F4 closes the window, as the system has it
            keyDown(wParam, lParam);
            return 0;  // Alt with a key is the program's, not the window menu's
        case WM_CHAR:
            if (window.typeAhead != nullptr) {
                const auto typed = static_cast<wchar_t>(wParam);
                // Each message carries one UTF-16 unit, so a character outside the basic plane
                // reaches the translator in two calls.
                for (const std::uint8_t code :
                     window.translator.text(std::wstring_view(&typed, 1))) {
                    window.typeAhead->push_back(code);
                }
            }
            return 0;
        // Swallowed because the default handling looks for a menu mnemonic and beeps when it finds
        // none.
        case WM_SYSCHAR:
            return 0;
        // The default handling would destroy the window here, leaving a dead handle in the record;
        // only the flag is set, and the window stays until closeWindow or the end of the process.
        case WM_CLOSE:
            noteClosed();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(handle, message, wParam, lParam);
}

// The largest whole scale at which a window for the screen fits the work area.
int scaleToFit(int width, int height, DWORD style) {
    // These bounds stay in force if the system call fails.
    RECT work{0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int scale = 1;
    // Scale 1 is never tested, so a screen too big for the desktop still gets a window. For 640 by
    // 480 on a work area 1040 high, scale 3 needs 1440 rows and ends the search at 2.
    for (int next = 2; next <= 8; ++next) {
        RECT frame{0, 0, width * next, height * next};
        AdjustWindowRect(&frame, style, FALSE);
        if (frame.right - frame.left > work.right - work.left ||
            frame.bottom - frame.top > work.bottom - work.top) {
            break;
        }
        scale = next;
    }
    return scale;
}

void openWindow(const vga::Adapter& screen) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // A class name can be registered only once in a process, while this function runs at each
    // graphics mode set; the static makes later calls reuse the first result.
    static const bool registered = [instance] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = windowProcedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = windowClassName;
        windowClass.hIcon = LoadIconW(instance, L"SPHERE");
        return RegisterClassExW(&windowClass) != 0;
    }();
    if (!registered) failWithoutWindow("cannot register the window class");

    // Screen, size, scale and colours are filled in before the window is created, since creating
    // and showing it can call the window procedure before those calls return.
    window.screen = &screen;
    window.width = screen.width;
    window.height = screen.height;
    constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    window.scale = scaleToFit(window.width, window.height, style);
    window.bitmap.header = {};
    window.bitmap.header.biSize = sizeof(BITMAPINFOHEADER);
    window.bitmap.header.biWidth = window.width;
    window.bitmap.header.biHeight = -window.height;
    window.bitmap.header.biPlanes = 1;
    window.bitmap.header.biBitCount = 8;
    window.bitmap.header.biCompression = BI_RGB;
    window.bitmap.header.biClrUsed = vga::dacRegisterCount;
    loadColours(screen);

    if (window.handle == nullptr) {
        RECT frame{0, 0, window.width * window.scale, window.height * window.scale};
        AdjustWindowRect(&frame, style, FALSE);
        const std::wstring title = wideText(programName);
        window.handle = CreateWindowExW(0, windowClassName, title.c_str(), style, CW_USEDEFAULT,
                                        CW_USEDEFAULT, frame.right - frame.left,
                                        frame.bottom - frame.top, nullptr, nullptr, instance,
                                        nullptr);
        if (window.handle == nullptr) failWithoutWindow("cannot open a window");
        ShowWindow(window.handle, SW_SHOWNORMAL);
        SetForegroundWindow(window.handle);
    }
    UpdateWindow(window.handle);
}

// Harmless when no window is open. DestroyWindow sends no WM_CLOSE, so a change to text mode
// doesn't count as the user closing the window.
void closeWindow() {
    if (window.handle != nullptr) DestroyWindow(window.handle);
    window.handle = nullptr;
    window.screen = nullptr;
}

}  // namespace

void followModeSet(const vga::Adapter& screen) {
    if (vga::isGraphicsMode(screen.mode)) {
        openWindow(screen);
    } else {
        closeWindow();
    }
}

void showClosingWait() {
    if (window.handle == nullptr) return;
    const std::wstring title = wideText(std::string(programName) + " — press a key");
    SetWindowTextW(window.handle, title.c_str());
}

void showChanges(vga::Adapter& screen) {
    // With no window, the marks and the colour flag are left as they are.
    if (window.handle == nullptr || window.screen != &screen) return;
    // A new colour leaves the frame's bytes alone but changes how pixels in any row look, so every
    // row has to be painted again.
    if (screen.coloursChanged) {
        loadColours(screen);
        screen.coloursChanged = false;
        screen.changedRows.markAll(screen.height);
    }
    if (screen.changedRows.empty()) return;
    const HDC context = GetDC(window.handle);
    paintRows(context, screen.changedRows.first, screen.changedRows.last());
    ReleaseDC(window.handle, context);
    screen.changedRows.clear();
}

void takeMessages(std::deque<std::uint8_t>& typeAhead) {
    window.typeAhead = &typeAhead;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
        // Posts the WM_CHAR of a key press to the queue, where a later turn of this same loop
        // finds it.
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The queue belongs to the caller, so the pointer must not outlast the call.
    window.typeAhead = nullptr;
}

// Messages already seen by a peek don't end the wait, so the queue should be emptied with
// takeMessages first.
void waitForMessages(std::uint32_t milliseconds) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
}

bool windowClosed() { return closed.load(); }

void noteClosed() { closed.store(true); }

void failWithoutWindow(const char* what) {
    // Read before anything else, because building the text could overwrite the error. Callers must
    // likewise come here straight after the call that failed.
    const DWORD error = GetLastError();
    writeStandardError(std::string(programName) + ": " + what + " (system error " +
                       std::to_string(error) + ")\n");
    ExitProcess(cannotWorkStatus);
}

}  // namespace sphere::windows
