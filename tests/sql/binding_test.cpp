// Whether a bound argument is kept by pointer or copied. For `SELECT ?` this SQLite build hands
// the bound bytes straight back as the column, so the column's address tells which it was (read
// as a blob, which needs no terminating zero).
#include "vesk/sql/binding.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/sql/temp_directory.hpp"
#include "vesk/sql/database.hpp"

namespace {

using vesk::sql::database;
using vesk::sql::open_mode;
using vesk::sql::raw_data;
using vesk::sql::testing::temp_directory;

class binding_test : public ::testing::Test {
  protected:
    temp_directory dir_;
    database db_{dir_.file("binding.db"), open_mode::read_write_create};
    vesk::sql::read echo_ = db_.read("SELECT ?");
};

TEST_F(binding_test, lvalue_string_is_not_copied) {
    std::string text = "kept by pointer";
    ASSERT_TRUE(echo_.select(text));
    EXPECT_EQ(echo_.column<raw_data>(0).data, static_cast<const void*>(text.data()));
}

TEST_F(binding_test, temporary_string_is_copied) {
    ASSERT_TRUE(echo_.select(std::string(40, 't')));
    EXPECT_EQ(echo_.column<std::string>(0), std::string(40, 't'));
    // A moved-from string is a temporary too.
    std::string moved = "moved away";
    const char* original = moved.data();
    ASSERT_TRUE(echo_.select(std::move(moved)));
    EXPECT_NE(echo_.column<raw_data>(0).data, static_cast<const void*>(original));
    EXPECT_STREQ(echo_.column<const char*>(0), "moved away");
}

TEST_F(binding_test, c_string_and_blob_are_not_copied) {
    const char* text = "literal";
    ASSERT_TRUE(echo_.select(text));
    EXPECT_EQ(echo_.column<const char*>(0), text);
    const unsigned char bytes[] = {1, 2, 3};
    ASSERT_TRUE(echo_.select(raw_data{bytes, 3}));
    EXPECT_EQ(echo_.column<raw_data>(0).data, static_cast<const void*>(bytes));
}

TEST_F(binding_test, char_is_copied_as_one_character_text) {
    const char c = 'k';
    ASSERT_TRUE(echo_.select(c));
    EXPECT_NE(echo_.column<raw_data>(0).data, static_cast<const void*>(&c));
    EXPECT_EQ(echo_.column<std::string>(0), "k");
    EXPECT_EQ(echo_.column_type(0), SQLITE_TEXT);
}

TEST_F(binding_test, null_and_numbers) {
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
