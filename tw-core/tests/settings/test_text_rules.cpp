#include "tw-core/settings/model/text_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

// Texts that end inside a UTF-8 sequence, as a name cut at a byte limit does. The lead bytes
// are chosen so that their cut-off payload would read as white space or a control character.
TEST(TextRules, TextsEndingInACutOffSequenceStayInsideTheText) {
    struct Case {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {" \xc9", "\xc9"},              // payload 0x09: a tab if decoded
        {"\xe0\x89", "\xe0\x89"},       // three-byte lead, one byte missing
        {"  \xf0\x80\x80", "\xf0\x80\x80"},
        {"ab \xdc", "ab \xdc"},
        {"\xe3\x80\x80 x \xcd", "x \xcd"},  // an ideographic space, then a cut-off end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        std::string_view trimmed;
        ASSERT_NO_THROW(trimmed = settings_text::trim(c.text));
        EXPECT_EQ(trimmed, c.trimmed);
        EXPECT_FALSE(settings_text::has_control_character(c.text));
        EXPECT_EQ(settings_text::first_chars(c.text, 100), c.text);
        EXPECT_LE(settings_text::first_chars(c.text, 1).size(), c.text.size());
    }
}

}  // namespace
}  // namespace tw
