/*
 * Turns a byte string into a shell-quoted form. quotedName scans the name with printableLength to
 * learn whether a byte needs an escape, then either wraps it in double quotes or builds
 * single-quoted pieces, with appendEscaped spelling out the bytes in between. Both passes take
 * their step from printableLength, so they agree on where each character ends.
 */
#include "platform/quoted_name.h"

#include <cstdint>

namespace sphere {

namespace {

// The length of the printable UTF-8 character at text's start, or 0 for a control character
// (C0, DEL, C1) or a byte that does not start a well-formed sequence.
std::size_t printableLength(std::string_view text) {
    // Reads the first byte unchecked: text must not be empty.
    const auto lead = static_cast<std::uint8_t>(text[0]);
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7f ? 1 : 0;
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, code = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[i]);
        if ((next & 0xc0u) != 0x80) return 0;
        code = code << 6 | (next & 0x3fu);
    }
    // Overlong forms are refused by length: e0 80 80 decodes to 0, below the 0x800 that three
    // bytes must reach.
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool wellFormed = code >= least[length] && code <= 0x10ffff &&
                            (code < 0xd800 || code > 0xdfff);
    return wellFormed && code >= 0xa0 ? length : 0;
}

void appendEscaped(std::string& out, std::uint8_t byte) {
    constexpr std::string_view named = "abtnvfr";  // \a is 7, \r is 13
    if (byte >= 7 && byte <= 13) {
        out += '\\';
        out += named[byte - 7];
        return;
    }
    // Three octal digits even for a small value, so that a digit after it is not read as part of
    // the escape: 27 gives \033.
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

}  // namespace

std::string quotedName(std::string_view name) {
    bool escapes = false;
    for (std::size_t i = 0; i < name.size() && !escapes;) {
        const std::size_t length = printableLength(name.substr(i));
        escapes = length == 0;
        i += length;
    }
    // The characters searched for stay special inside double quotes; a name with one of them takes
    // the single-quoted form below.
    if (!escapes && name.find('\'') != std::string_view::npos &&
        name.find_first_of("\"$`\\!") == std::string_view::npos) {
        std::string out(1, '"');
        out.append(name).push_back('"');
        return out;
    }
    std::string out = "'";
    bool inEscapes = false;  // inside a $'...' piece
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = printableLength(name.substr(i));
        if (length == 0) {
            out += inEscapes ? "" : "'$'";
            inEscapes = true;
            // Only one byte is consumed, and the next is judged afresh: a cut-off e2 82 becomes
            // \342\202.
            appendEscaped(out, static_cast<std::uint8_t>(name[i++]));
            continue;
        }
        out += inEscapes ? "''" : "";
        inEscapes = false;
        out += name[i] == '\'' ? std::string_view("'\\''") : name.substr(i, length);
        i += length;
    }
    out += '\'';
    return out;
}

}  // namespace sphere
