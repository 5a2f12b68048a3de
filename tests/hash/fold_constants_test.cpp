// The fold constants the compiler derives for each of the seven CRCs against the ones
// tools/crc-fold/derive.py derives and prints with the power of x behind each: two derivations,
// one in C++ at compile time and one in Python's integers, must agree on every value.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "vesk/hash/crc.hpp"
#include "vesk/hash/detail/carryless_fold.hpp"

namespace {

using vesk::hash::detail::carryless_fold_lanes;
using vesk::hash::detail::fold_constants;
using vesk::hash::detail::make_fold_constants;

// "NAME j lead trail" lines of the script, keyed by (NAME, j).
std::map<std::pair<std::string, unsigned>, std::pair<std::uint64_t, std::uint64_t>>
script_values() {
    const std::string command =
        std::string("\"") + FOLD_PYTHON + "\" \"" + FOLD_SCRIPT + "\" --values";
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    if (pipe) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
            text.append(buffer, n);
        }
    }
    std::map<std::pair<std::string, unsigned>, std::pair<std::uint64_t, std::uint64_t>> values;
    std::istringstream lines(text);
    std::string name;
    unsigned j = 0;
    std::uint64_t lead = 0;
    std::uint64_t trail = 0;
    while (lines >> name >> std::dec >> j >> std::hex >> lead >> trail) {
        values[{name, j}] = {lead, trail};
    }
    return values;
}

template <typename State>
void expect_same(const std::string& name, State reflected) {
    static const auto derived = script_values();
    const fold_constants compiled = make_fold_constants<State>(reflected);
    for (unsigned j = 1; j <= carryless_fold_lanes; ++j) {
        const auto found = derived.find({name, j});
        ASSERT_NE(found, derived.end()) << name << " j=" << j << " missing from the script";
        EXPECT_EQ(compiled.distance[j - 1][0], found->second.first) << name << " j=" << j;
        EXPECT_EQ(compiled.distance[j - 1][1], found->second.second) << name << " j=" << j;
    }
}

TEST(FoldConstantsTest, TheCompiledConstantsAreThePowersOfXTheScriptDerives) {
    expect_same<std::uint16_t>("crc16", 0xA001);
    expect_same<std::uint16_t>("crc16c", 0x8408);
    expect_same<std::uint16_t>("crc16d", 0x91A0);
    expect_same<std::uint32_t>("crc32", 0xEDB88320u);
    expect_same<std::uint32_t>("crc32c", 0x82F63B78u);
    expect_same<std::uint32_t>("crc32k", 0xEB31D82Eu);
    expect_same<std::uint64_t>("crc64", 0xC96C5795D7870F42ull);
}

}  // namespace
