// Where dropped files go: the file-manager order of their names and the route they take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/main/drop_route.h"

namespace velmar::ui::main {
namespace drop_route_test {

using Kind = DropRoute::Kind;
using Files = std::vector<std::string>;

TEST(DropRouteTest, DroppedFilesTakeTheirRoute) {
    const struct {
        const char* what;
        Files dropped;
        Kind kind;
        Files files;
        bool asks;
    } cases[] = {
        {"nothing", {}, Kind::nothing, {}, false},
        {"numbers by value, letters without case",
         {"/m/Take 10.wav", "/m/Take 2.wav", "/m/take 1.wav"},
         Kind::stems,
         {"/m/take 1.wav", "/m/Take 2.wav", "/m/Take 10.wav"},
         true},
        {"one song", {"/m/Song.flac"}, Kind::song, {"/m/Song.flac"}, false},
        {"a package in capitals", {"/m/X.VELMAR"}, Kind::session, {"/m/X.VELMAR"}, false},
        {"a package folder with its trailing slash", {"/m/Mix.velmar/"}, Kind::session, {"/m/Mix.velmar/"}, false},
        {"a package among audio is left out",
         {"/m/b.wav", "/m/Mix.velmar", "/m/a.wav"},
         Kind::stems,
         {"/m/a.wav", "/m/b.wav"},
         true},
        {"two packages: the question, then nothing", {"/m/A.velmar", "/m/B.Velmar"}, Kind::nothing, {}, true},
        {"a name that only ends in velmar is audio", {"/m/velmar"}, Kind::song, {"/m/velmar"}, false},
        {"folders do not order the names", {"/z/a.wav", "/a/b.wav"}, Kind::stems, {"/z/a.wav", "/a/b.wav"}, true},
        {"leading zeros and equal names keep arrival order",
         {"/x/Bass 02.wav", "/y/bass 2.wav", "/m/Bass 1.wav"},
         Kind::stems,
         {"/m/Bass 1.wav", "/x/Bass 02.wav", "/y/bass 2.wav"},
         true},
        {"a space sorts before the dot", {"/m/Drums.wav", "/m/Drums 1.wav"}, Kind::stems,
         {"/m/Drums 1.wav", "/m/Drums.wav"}, true},
    };
    for (const auto& c : cases) {
        const DropRoute route = routeDroppedFiles(c.dropped);
        EXPECT_EQ(route.kind, c.kind) << c.what;
        EXPECT_EQ(route.files, c.files) << c.what;
        EXPECT_EQ(route.asksToCloseFirst, c.asks) << c.what;
    }
}

TEST(DropRouteTest, NameOrderIsAStrictOrder) {
    // Equal names in different cases, or with leading zeros, are neither before nor after.
    EXPECT_FALSE(dropNameLess("Take 2", "take 2"));
    EXPECT_FALSE(dropNameLess("take 2", "Take 2"));
    EXPECT_FALSE(dropNameLess("Take 02", "Take 2"));
    EXPECT_FALSE(dropNameLess("Take 2", "Take 02"));
    EXPECT_TRUE(dropNameLess("Take 9", "Take 10"));
    EXPECT_FALSE(dropNameLess("Take 10", "Take 9"));
    // Numbers longer than any machine integer still compare by value.
    EXPECT_TRUE(dropNameLess("t 99999999999999999999999", "t 100000000000000000000000"));
}

}  // namespace drop_route_test
}  // namespace velmar::ui::main
