// Whether a bound argument is kept by pointer or copied. For `SELECT ?` this SQLite build hands
// the bound bytes straight back as the column, so the column's address tells which it was (read
// as a blob, which needs no terminating zero).
#include "vesk/sql/detail/binding.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <utility>

#include "tests/support/temp_directory.hpp"
#include "vesk/sql/database.hpp"

namespace {

using vesk::sql::database;
using vesk::sql::open_mode;
using vesk::sql::raw_data;
using vesk::testing::temp_directory;

class BindingTest : public ::testing::Test {
  protected:
    temp_directory dir_;
    database db_{dir_.file("binding.db"), open_mode::read_write_create};
    vesk::sql::read echo_ = db_.read("SELECT ?");
};

TEST_F(BindingTest, LvalueStringIsNotCopied) {
    std::string text = "kept by pointer";
    ASSERT_TRUE(echo_.select(text));
    EXPECT_EQ(echo_.column<raw_data>(0).data, static_cast<const void*>(text.data()));
}

TEST_F(BindingTest, TemporaryStringIsCopied) {
    ASSERT_TRUE(echo_.select(std::string(40, 't')));
    EXPECT_EQ(echo_.column<std::string>(0), std::string(40, 't'));
    // A moved-from string is a temporary too.
    std::string moved = "moved away";
    const char* original = moved.data();
    ASSERT_TRUE(echo_.select(std::move(moved)));
    EXPECT_NE(echo_.column<raw_data>(0).data, static_cast<const void*>(original));
    EXPECT_STREQ(echo_.column<const char*>(0), "moved away");
}

// Only a string that outlives the call may be kept by pointer; every rvalue, const or not, is
// copied, as nothing promises that its bytes survive the next row_advance.
TEST_F(BindingTest, StringsAreKeptByPointerOnlyAsLvalues) {
    std::string text = "bound by value category";
    const std::string& const_ref = text;
    std::string&& named_rvalue_ref = std::move(text);  // a named reference is an lvalue
    const std::string const_text = text;
    struct row {
        const char* name;
        std::function<bool(vesk::sql::read&)> select;
        const std::string* source;
        bool kept;
    };
    const row rows[] = {
        {"lvalue", [&](auto& r) { return r.select(text); }, &text, true},
        {"const lvalue reference", [&](auto& r) { return r.select(const_ref); }, &text, true},
        {"named rvalue reference", [&](auto& r) { return r.select(named_rvalue_ref); }, &text,
         true},
        {"const lvalue", [&](auto& r) { return r.select(const_text); }, &const_text, true},
        {"xvalue", [&](auto& r) { return r.select(std::move(text)); }, &text, false},
        {"const xvalue", [&](auto& r) { return r.select(std::move(const_text)); }, &const_text,
         false},
    };
    for (const auto& c : rows) {
        ASSERT_TRUE(c.select(echo_)) << c.name;
        // The address first: reading it as text may move it into a terminated copy.
        EXPECT_EQ(echo_.column<raw_data>(0).data == static_cast<const void*>(c.source->data()),
                  c.kept)
            << c.name;
        EXPECT_EQ(echo_.column<std::string>(0), "bound by value category") << c.name;
    }
}

// A const temporary dies at the end of select(); the rows that follow still compare against the
// bound value, so it must have been copied (AddressSanitizer sees the read otherwise).
TEST_F(BindingTest, ConstTemporarySurvivesTheRowsThatFollow) {
    db_.execute("CREATE TABLE t(v TEXT)");
    const std::string value(64, 'v');
    for (int i = 0; i < 3; ++i) {
        db_.execute("INSERT INTO t VALUES(?)", value);
    }
    const auto make = [&]() -> const std::string { return value; };
    auto r = db_.read("SELECT count(*) FROM t WHERE v = ?");
    ASSERT_TRUE(r.select(make()));
    EXPECT_EQ(r.column<int>(0), 3);
    auto rows = db_.read("SELECT rowid FROM t WHERE v = ?");
    int found = 0;
    for (bool more = rows.select(make()); more; more = rows.row_advance()) {
        std::string overwrite(64, 'x');  // likely to land on the freed bytes
        ++found;
    }
    EXPECT_EQ(found, 3);
}

TEST_F(BindingTest, CStringAndBlobAreNotCopied) {
    const char* text = "literal";
    ASSERT_TRUE(echo_.select(text));
    EXPECT_EQ(echo_.column<const char*>(0), text);
    const unsigned char bytes[] = {1, 2, 3};
    ASSERT_TRUE(echo_.select(raw_data{bytes, 3}));
    EXPECT_EQ(echo_.column<raw_data>(0).data, static_cast<const void*>(bytes));
}

TEST_F(BindingTest, CharIsCopiedAsOneCharacterText) {
    const char c = 'k';
    ASSERT_TRUE(echo_.select(c));
    EXPECT_NE(echo_.column<raw_data>(0).data, static_cast<const void*>(&c));
    EXPECT_EQ(echo_.column<std::string>(0), "k");
    EXPECT_EQ(echo_.column_type(0), SQLITE_TEXT);
}

TEST_F(BindingTest, NullAndNumbersKeepTheirTypes) {
    ASSERT_TRUE(echo_.select(nullptr));
    EXPECT_EQ(echo_.column_type(0), SQLITE_NULL);
    ASSERT_TRUE(echo_.select(false));
    EXPECT_EQ(echo_.column_type(0), SQLITE_INTEGER);
    ASSERT_TRUE(echo_.select(2.5f));
    EXPECT_EQ(echo_.column_type(0), SQLITE_FLOAT);
    ASSERT_TRUE(echo_.select(-1LL));
    EXPECT_EQ(echo_.column<long long>(0), -1);
}

}  // namespace
