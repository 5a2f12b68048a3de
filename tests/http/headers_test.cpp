/*
 * Checks a header collection that can be read in two ways: as text through to_string, and as a
 * curl_slist through list, which is built on demand and cached. The tests compare list pointers to
 * tell a reused list from a rebuilt one, and list contents to see which changes reached it. They
 * also cover how copies share a built list and how long it lives.
 */
#include "vesk/http/headers.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vesk::http::headers;

// Copies each node's text, so the result stays valid after the list is rebuilt or freed. A null
// list gives an empty vector, and the list itself is not released here.
std::vector<std::string> lines_of(curl_slist* list) {
    std::vector<std::string> lines;
    for (; list != nullptr; list = list->next) {
        lines.emplace_back(list->data);
    }
    return lines;
}

TEST(HeadersTest, OneEntryPerNameKeepsTheFirstLetterCase) {
    headers h;
    h.set("Content-Length", "0");
    // The second set finds the existing entry despite the different case and replaces its value
    // only, so the line keeps the spelling "Content-Length".
    h.set("content-length", "5");
    ASSERT_EQ(h.entries().size(), 1U);
    EXPECT_EQ(lines_of(h.list()), std::vector<std::string>{"Content-Length: 5"});
    EXPECT_EQ(h.get("CONTENT-LENGTH"), "5");
}

TEST(HeadersTest, ListLeavesOutEmptyValuesToStringKeepsThem) {
    headers h;
    h.set("X-Empty", "");
    h.set("Accept", "*/*");
    // The empty name sorts before the others. It is left out of the list although its value is not
    // empty, while to_string still writes it as ": nameless".
    h.set("", "nameless");
    EXPECT_EQ(lines_of(h.list()), std::vector<std::string>{"Accept: */*"});
    EXPECT_EQ(h.to_string(), ": nameless\r\nAccept: */*\r\nX-Empty: \r\n");
}

TEST(HeadersTest, EntriesAreInCaseInsensitiveAlphabeticalOrder) {
    headers h;
    // Plain byte order would put "C-third" before "b-second", since capitals sort before small
    // letters.
    h.set("b-second", "2");
    h.set("A-First", "1");
    h.set("C-third", "3");
    EXPECT_EQ(lines_of(h.list()),
              (std::vector<std::string>{"A-First: 1", "b-second: 2", "C-third: 3"}));
}

TEST(HeadersTest, NothingQualifyingGivesNoList) {
    headers none;
    EXPECT_EQ(none.list(), nullptr);
    EXPECT_EQ(none.to_string(), "");
    headers only_empty;
    // An entry exists here, yet the list is null, so a null list does not mean that the collection
    // is empty.
    only_empty.set("X-Empty", "");
    EXPECT_EQ(only_empty.list(), nullptr);
}

TEST(HeadersTest, ListIsCachedUntilAChange) {
    headers h;
    h.set("A", "1");
    curl_slist* first = h.list();
    EXPECT_EQ(h.list(), first);
    h.set("B", "2");
    curl_slist* rebuilt = h.list();
    EXPECT_EQ(lines_of(rebuilt), (std::vector<std::string>{"A: 1", "B: 2"}));
    EXPECT_EQ(h.list(), rebuilt);
}

TEST(HeadersTest, EraseOfAMissingNameStillRebuilds) {
    headers h;
    h.set("A", "1");
    static_cast<void>(h.list());
    EXPECT_EQ(h.erase("missing"), 0U);
    EXPECT_EQ(lines_of(h.list()), std::vector<std::string>{"A: 1"});
    EXPECT_EQ(h.erase("a"), 1U);
    // Removing the last entry must give null, not the list cached two lines earlier.
    EXPECT_EQ(h.list(), nullptr);
}

TEST(HeadersTest, ChangesThroughEntriesDoNotMarkDirty) {
    headers h;
    h.set("A", "1");
    curl_slist* built = h.list();
    // Writing through entries() bypasses set, so the cached list is returned without "B". Changes
    // that must reach the list have to go through methods such as set, erase or assign.
    h.entries()["B"] = "2";
    EXPECT_EQ(h.list(), built);
    EXPECT_EQ(lines_of(built), std::vector<std::string>{"A: 1"});
}

TEST(HeadersTest, ACopySharesTheListUntilItChanges) {
    headers source;
    source.set("A", "1");
    curl_slist* shared = source.list();
    headers copy = source;
    // The copy must build a list of its own here; changing the shared one in place would also
    // alter what source hands out.
    copy.set("B", "2");
    EXPECT_EQ(lines_of(copy.list()), (std::vector<std::string>{"A: 1", "B: 2"}));
    // The source's list is untouched and still alive.
    EXPECT_EQ(source.list(), shared);
    EXPECT_EQ(lines_of(shared), std::vector<std::string>{"A: 1"});
}

TEST(HeadersTest, TheListOutlivesTheCollectionThatBuiltItWhileACopyHoldsIt) {
    headers copy;
    curl_slist* shared = nullptr;
    {
        headers source;
        source.set("A", "1");
        shared = source.list();
        // After this assignment both collections hold the same list. When source is destroyed at
        // the end of the block, the copy alone keeps it alive, and reading shared below depends on
        // that.
        copy = source;
    }
    EXPECT_EQ(copy.list(), shared);
    EXPECT_EQ(lines_of(shared), std::vector<std::string>{"A: 1"});
}

TEST(HeadersTest, GetOfMissingAndEmptyAreAlikeContainsTellsThemApart) {
    headers h;
    h.set("Empty", "");
    EXPECT_EQ(h.get("Missing"), "");
    EXPECT_EQ(h.get("Empty"), "");
    EXPECT_FALSE(h.contains("Missing"));
    EXPECT_TRUE(h.contains("empty"));
}

TEST(HeadersTest, AssignReplacesEverythingAndClearEmpties) {
    headers h;
    h.set("Old", "x");
    // Builds the list first, so that assign has a cached one to invalidate; otherwise the old
    // "Old: x" line could survive it.
    static_cast<void>(h.list());
    h.assign({{"New", "y"}, {"Other", "z"}});
    EXPECT_FALSE(h.contains("Old"));
    EXPECT_EQ(lines_of(h.list()), (std::vector<std::string>{"New: y", "Other: z"}));
    h.clear();
    EXPECT_TRUE(h.entries().empty());
    EXPECT_EQ(h.list(), nullptr);
}

}  // namespace
