#include "vesk/text/dot_segments.hpp"

#include <gtest/gtest.h>

namespace {

struct dot_case {
    const char* path;
    const char* result;
};

TEST(RemoveDotSegmentsTest, Table) {
    const dot_case cases[] = {
        {"/a/b/../c/./d", "/a/c/d"},
        {"/a/b/..", "/a/"},
        {"/a/b/.", "/a/b/"},
        {"//a///b//", "/a/b/"},
        {"/../a", "/a"},
        {"a/../../b", "../b"},
        {"../..", "../../"},
        {"a/..", ""},
        {"/", "/"},
        {"", ""},
        {".", ""},
        {"..", "../"},
        {"/..", "/"},
        {"/a/../..", "/"},
        {"a/b/../../..", "../"},
        {"../a/../b", "../b"},
        {"../../a", "../../a"},
        {"a/./b/", "a/b/"},
        {"/a/b/c/../../d", "/a/d"},
        {"/a/..b/c", "/a/..b/c"},
        {"/a/.b", "/a/.b"},
        {"/a/...", "/a/..."},
    };
    for (const dot_case& c : cases) {
        EXPECT_EQ(vesk::remove_dot_segments(c.path), c.result) << '"' << c.path << '"';
    }
}

}  // namespace
