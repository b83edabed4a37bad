#include "advice/intents.h"

#include <string>

#include <gtest/gtest.h>

namespace velmar::master {
namespace intents_test {

TEST(Intents, NormalisationFoldsAliasesAndDefaultsToBalanced) {
    const std::pair<std::string, std::string_view> cases[] = {
        {"transparent", "transparent"}, {"balanced", "balanced"},   {"competitive", "competitive"},
        {"Loud", "competitive"},        {" club ", "competitive"},  {"PRESERVE", "transparent"},
        {"default", "balanced"},        {"aggressive", "balanced"}, {"", "balanced"},
        {"  \t\n", "balanced"},         {"Dynamic", "transparent"}, {"natural\n", "transparent"},
        {"DENSE", "competitive"},       {"Competitive ", "competitive"},
        {"trans-parent", "balanced"},   {"loud-er", "balanced"},    {"bal anced", "balanced"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(normalize_intent(text), expected) << '"' << text << '"';
    }
}

TEST(Intents, PolicyFollowsTheNormalisedId) {
    EXPECT_EQ(intent_policy("LOUD").id, "competitive");
    EXPECT_EQ(intent_policy("LOUD").limiter_push_scale, 1.3);
    EXPECT_EQ(intent_policy("whatever").label, "Balanced");
    EXPECT_EQ(intent_policy("preserve").compression_max, 0.48);
    EXPECT_EQ(INTENTS[0].id, "transparent");
    EXPECT_EQ(INTENTS[2].id, "competitive");
}

}  // namespace
}  // namespace velmar::master
