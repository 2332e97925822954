// File names in messages, quoted as the GNU tools quote them: each byte seen, one line kept.
#include "platform/quoted_name.h"

#include <gtest/gtest.h>

namespace sphere {
namespace {

TEST(QuotedName, ShowsEveryByteOnOneLine) {
    struct Case {
        std::string name, quoted;
    };
    const Case cases[] = {
        {"out.png", "'out.png'"},
        {"", "''"},
        {"a b/c", "'a b/c'"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x90",
         "'caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x90'"},
        {"it's", "\"it's\""},
        {"it's $HOME", "'it'\\''s $HOME'"},
        {"a\nb", "'a'$'\\n''b'"},
        {"\nb", "''$'\\n''b'"},
        {"a\n", "'a'$'\\n'"},
        {"a\r\n\t", "'a'$'\\r\\n\\t'"},
        {std::string("a\0b", 3), "'a'$'\\000''b'"},
        {"\x1b[2J", "''$'\\033''[2J'"},
        {"\x7f", "''$'\\177'"},
        {"it's\n", "'it'\\''s'$'\\n'"},
        {"\xc2\x85", "''$'\\302\\205'"},           // NEL, a C1 control
        {"\xc2\xa0", "'\xc2\xa0'"},                // the first printable character after them
        {"\xff\xfe", "''$'\\377\\376'"},           // no UTF-8 at all
        {"\xc0\xaf", "''$'\\300\\257'"},           // an overlong '/'
        {"\xed\xa0\x80", "''$'\\355\\240\\200'"},  // a surrogate
        {"\xf4\x90\x80\x80", "''$'\\364\\220\\200\\200'"},  // above U+10FFFF
        {"\xe2\x82", "''$'\\342\\202'"},                    // cut short
        {"\xe2\x82x", "''$'\\342\\202''x'"},
    };
    for (const Case& c : cases) EXPECT_EQ(quotedName(c.name), c.quoted) << c.quoted;
}

}  // namespace
}  // namespace sphere
