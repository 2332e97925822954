/*
 * Turns the command line into an Options value and holds the help and version texts. parseOptions
 * walks the arguments once, handing each profile name to takeProfile and each option's value to
 * takeValue, which passes keys on to parseKey. Every step reports through a returned string: empty
 * means success, anything else is the message for the user and ends the parse. Options is filled
 * as the walk goes on, so after an error it may hold the arguments before it. It must arrive with
 * no profile and empty paths, since those mark what has not been given yet.
 */
#include "options.h"

#include <charconv>
#include <string>

#include "platform/quoted_name.h"

namespace sphere::render {

namespace {

struct NamedProfile {
    const char* name;
    const Profile* profile;
};

// takeProfile searches this table, but the help text and two error messages spell the names out,
// so a new profile has to be added there as well.
constexpr NamedProfile namedProfiles[] = {
    {"sphere640", &sphere640Profile},
    {"sphere320", &sphere320Profile},
};

// A whole decimal number within [0, limit], all of text.
bool parseNumber(const std::string& text, long limit, long& value) {
    // from_chars takes no leading space or plus sign, and a number too large for a long comes back
    // as an error. It does accept a minus sign, hence the test for value >= 0. Comparing stop with
    // end refuses trailing text such as "12x".
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc{} && stop == end && value >= 0 && value <= limit;
}

}  // namespace

// The row limit is written out here, while parseKey takes it from maxKeyRows; the two have to
// change together.
const char* const usageText =
    "Usage: sphere-render PROFILE [--png FILE] [--indices FILE] [--key ROWS:CODE[,CODE]]...\n"
    "\n"
    "Runs the program sphere640 or sphere320 without a display and keeps the screen it\n"
    "leaves: the picture as it stood when the program switched back to text mode.\n"
    "Without --png or --indices nothing is saved: only the program's text and exit status\n"
    "remain.\n"
    "\n"
    "  PROFILE             sphere640 (640 x 480, 16 colours in 15 red shades) or sphere320\n"
    "                      (320 x 200, 64 grey levels)\n"
    "  --png FILE          save the screen as an 8-bit indexed PNG whose palette gives each\n"
    "                      pixel value's colour as the screen shows it\n"
    "  --indices FILE      save the screen as raw colour indices, one byte a pixel,\n"
    "                      row-major from the top-left, no header\n"
    "  --key ROWS:CODES    press a key with these character codes (0-255; an extended key\n"
    "                      is 0,N) once ROWS rows have been drawn (0-1000000000): 0 is\n"
    "                      before the drawing or during its first row, the screen height\n"
    "                      or more is at the closing wait. Repeat for more keys, pressed in\n"
    "                      order. Once the keys are used up, the program reads Enter (13).\n"
    "  -h, --help          show this text\n"
    "  -V, --version       show the version and the licence\n"
    "  --                  end of the options: what follows is the PROFILE\n"
    "\n"
    "An option's value may also follow an equals sign (--png=FILE). FILE cannot be '-':\n"
    "standard output carries the program's own text (name a file called - as ./-).\n"
    "Keys: 27 is Escape (exit status 1); 3 is Ctrl-C, which during the drawing is a break\n"
    "that ends the program at once with status 130, and at the closing wait an ordinary key.\n"
    "Standard output is the program's own (sphere640 writes \"refrac = 1962\", no line end).\n"
    "Exit status: the program's (0, or 1 after Escape), 130 after a break, 2 for a usage\n"
    "error or an output file that cannot be written. Files are written whole or not at all.\n"
    "\n"
    "Examples:\n"
    "  sphere-render sphere640 --png sphere640.png\n"
    "  sphere-render sphere320 --png part.png --key 50:65     # 'A' during row 51\n"
    "  sphere-render sphere640 --key 480:0,72                 # Up arrow at the closing wait\n";

// SPHERE_VERSION must be a string literal, since it is joined to its neighbours at compile time.
const char* const versionText =
    "sphere-render " SPHERE_VERSION
    "\nCopyright (C) 2026 the sphere640 and sphere320 authors.\n"
    "License MIT: <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Splits at the first colon, so a second one ends up among the codes and is refused there. On an
// error key may be partly filled, and the caller should drop it.
std::string parseKey(const std::string& text, headless::ScriptedKey& key) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return "a key is ROWS:CODE or ROWS:0,CODE, not " + quotedName(text);
    }
    long rows = 0;
    if (!parseNumber(text.substr(0, colon), maxKeyRows, rows)) {
        return "the rows of key " + quotedName(text) + " must be a whole number from 0 to " +
               std::to_string(maxKeyRows);
    }
    // The cast keeps the value as long as maxKeyRows fits in 32 bits.
    key.afterRows = static_cast<std::int32_t>(rows);
    key.codes.clear();
    std::string rest = text.substr(colon + 1);
    // Each turn reads the text up to the next comma. For "0,72" the first code is 0 and start
    // moves to 2; then no comma is found, the over-long length is cut at the end of the string,
    // and 72 is the last code. An empty list or a trailing comma yields an empty piece, which
    // parseNumber refuses.
    for (std::size_t start = 0;;) {
        const std::size_t comma = rest.find(',', start);
        long code = 0;
        if (!parseNumber(rest.substr(start, comma - start), 255, code)) {
            return "the codes of key " + quotedName(text) + " must be whole numbers from 0 to 255";
        }
        key.codes.push_back(static_cast<std::uint8_t>(code));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // A lone 0 passes; a pair passes only when it begins with 0.
    if (key.codes.size() > 2 || (key.codes.size() == 2 && key.codes[0] != 0)) {
        return "key " + quotedName(text) + " has one code, or two for an extended key (0,N)";
    }
    return {};
}

namespace {

// Takes the value of --png, --indices or --key into options.
std::string takeValue(const std::string& option, const std::string& value, Options& options) {
    if (option == "--key") {
        // Parsed into a local first, so a faulty key never joins the list. Keys are appended in
        // the order given.
        headless::ScriptedKey key;
        if (std::string error = parseKey(value, key); !error.empty()) return error;
        options.keys.push_back(std::move(key));
        return {};
    }
    // parseOptions lets only three options through, so whatever is not --key or --png here is
    // --indices. A further option would need its own branch.
    std::string& path = option == "--png" ? options.pngPath : options.indicesPath;
    // An empty path stands for an output not asked for, so an empty name cannot be stored; the
    // check for a repeated option below relies on this too.
    if (value.empty()) return option + " needs a file name";
    if (value == "-") {
        return option +
               " cannot write to standard output ('-'): it carries the program's own "
               "text; name a file (./- for a file called -)";
    }
    if (!path.empty()) return option + " given twice";
    path = value;
    return {};
}

std::string takeProfile(const std::string& argument, Options& options) {
    // A second profile is refused even when it repeats the first.
    if (options.profile != nullptr) return "one PROFILE only, not also " + quotedName(argument);
    for (const NamedProfile& named : namedProfiles) {
        if (argument == named.name) {
            options.profile = named.profile;
            options.programName = named.name;
            return {};
        }
    }
    return "unknown PROFILE " + quotedName(argument) + " (sphere640 or sphere320)";
}

}  // namespace

std::string parseOptions(const std::vector<std::string>& arguments, Options& options) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" and an empty argument count as profile names and fail as unknown ones. After
        // "--" everything does, even text that looks like an option.
        if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
            if (std::string error = takeProfile(argument, options); !error.empty()) return error;
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Returns at once: later arguments are not looked at and a missing profile is no error,
        // though a mistake before this one has already been reported.
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return {};
        }
        if (argument == "--version" || argument == "-V") {
            options.version = true;
            return {};
        }
        // Only the first equals sign divides, so --png=a=b names the file a=b. Without one, substr
        // up to npos takes the whole argument.
        const std::size_t equals = argument.find('=');
        const std::string option = argument.substr(0, equals);
        if (option != "--png" && option != "--indices" && option != "--key") {
            if (equals != std::string::npos && (option == "--help" || option == "--version")) {
                return option + " takes no value";
            }
            return "unknown option " + quotedName(argument);
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is the value whatever it begins with, and the increment keeps the
            // loop from reading it again as an argument of its own.
            value = arguments[++i];
        } else {
            return option + " needs a value";
        }
        if (std::string error = takeValue(option, value, options); !error.empty()) return error;
    }
    // both outputs naming one file is found once the names are resolved (a character device
    // takes both)
    if (options.profile == nullptr) return "missing PROFILE (sphere640 or sphere320)";
    return {};
}

}  // namespace sphere::render
