// The checksum callbacks registered on a plain SQLite connection, as the database constructor
// registers them, queried with real SQL.
#include "vesk/hash/crc_sql_functions.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

class CrcSqlFunctionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        for (const auto& f : vesk::crc_sql_functions) {
            ASSERT_EQ(sqlite3_create_function_v2(db_, f.name, 1, SQLITE_ANY, nullptr, f.callback,
                                                 nullptr, nullptr, nullptr),
                      SQLITE_OK);
        }
    }
    void TearDown() override { sqlite3_close(db_); }

    // Runs a one-value query; the value comes back as its storage type and its integer.
    std::int64_t scalar(const std::string& sql, int* type = nullptr) {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db_);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW) << sqlite3_errmsg(db_);
        const std::int64_t value = sqlite3_column_int64(statement, 0);
        if (type != nullptr) {
            *type = sqlite3_column_type(statement, 0);
        }
        sqlite3_finalize(statement);
        return value;
    }

    sqlite3* db_ = nullptr;
};

TEST_F(CrcSqlFunctionsTest, RegisteredInOrder) {
    const char* names[] = {"CRC16", "CRC16C", "CRC16D", "CRC32", "CRC32C", "CRC32K", "CRC64"};
    ASSERT_EQ(vesk::crc_sql_functions.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_STREQ(vesk::crc_sql_functions[i].name, names[i]);
    }
}

TEST_F(CrcSqlFunctionsTest, CheckValuesAsSqlIntegers) {
    struct row {
        const char* function;
        std::int64_t expected;
    };
    const row rows[] = {
        {"CRC16", 46280},
        {"CRC16C", 36974},
        {"CRC16D", 44796},
        {"CRC32", -873187034},
        {"CRC32C", -486108541},
        {"CRC32K", 759025838},
        {"CRC64", -7395533204333446662LL},
    };
    for (const auto& r : rows) {
        int type = 0;
        EXPECT_EQ(scalar(std::string("SELECT ") + r.function + "('123456789')", &type), r.expected)
            << r.function;
        EXPECT_EQ(type, SQLITE_INTEGER) << r.function;
    }
}

TEST_F(CrcSqlFunctionsTest, NullAndEmptyGiveZero) {
    for (const auto& f : vesk::crc_sql_functions) {
        EXPECT_EQ(scalar(std::string("SELECT ") + f.name + "(NULL)"), 0) << f.name;
        EXPECT_EQ(scalar(std::string("SELECT ") + f.name + "('')"), 0) << f.name;
        EXPECT_EQ(scalar(std::string("SELECT ") + f.name + "(x'')"), 0) << f.name;
    }
}

TEST_F(CrcSqlFunctionsTest, NumbersAndBlobsUseTheirBytes) {
    EXPECT_EQ(scalar("SELECT CRC32(123)"), scalar("SELECT CRC32('123')"));
    EXPECT_EQ(scalar("SELECT CRC64(x'313233343536373839')"), -7395533204333446662LL);
    EXPECT_EQ(scalar("SELECT CRC32(x'00ff00') = CRC32(x'00ff01')"), 0);
}

TEST_F(CrcSqlFunctionsTest, WrongArgumentCountIsAnSqlError) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, "SELECT CRC32('a', 'b')", -1, &statement, nullptr),
              SQLITE_ERROR);
    sqlite3_finalize(statement);
}

}  // namespace
