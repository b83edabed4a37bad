// Lengths in user-perceived characters.
#include <gtest/gtest.h>

#include "model/records/graphemes.h"

namespace velmar::model {
namespace {

TEST(Graphemes, CountsUserPerceivedCharacters) {
    struct Case {
        const char* text;
        qsizetype count;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"e\xCC\x81", 1},                          // e + combining acute
        {"\xC3\xA9t\xC3\xA9", 3},                  // precomposed
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1},  // a flag: two regional indicators
        {"\xF0\x9D\x84\x9E", 1},                   // one code point outside the basic plane
        {"a\r\nb", 3},                             // CR LF is one character
    };
    for (const Case& c : cases) EXPECT_EQ(graphemeCount(QString::fromUtf8(c.text)), c.count) << c.text;
}

TEST(Graphemes, PrefixNeverSplitsACharacter) {
    const QString text = QString::fromUtf8("ae\xCC\x81" "b");
    EXPECT_EQ(graphemePrefix(text, 0), QString());
    EXPECT_EQ(graphemePrefix(text, 1), QString("a"));
    EXPECT_EQ(graphemePrefix(text, 2), QString::fromUtf8("ae\xCC\x81"));
    EXPECT_EQ(graphemePrefix(text, 3), text);
    EXPECT_EQ(graphemePrefix(text, 10), text);
    EXPECT_EQ(graphemePrefix(QString(), 2), QString());
}

}  // namespace
}  // namespace velmar::model
