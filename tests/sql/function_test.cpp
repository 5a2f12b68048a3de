// User-defined SQL functions: typed parameters, every result form, and what becomes of
// exceptions thrown inside a callable (none may travel through SQLite).
#include "vesk/sql/function.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "tests/sql/expect_sql_error.hpp"
#include "tests/support/temp_directory.hpp"
#include "vesk/sql/database.hpp"

namespace {

using vesk::sql::database;
using vesk::sql::function;
using vesk::sql::open_mode;
using vesk::sql::raw_data;
using vesk::sql::testing::expect_sql_error;
using vesk::testing::temp_directory;

class SqlFunctionTest : public ::testing::Test {
  protected:
    // The one value `sql` yields, quoted, with its type.
    std::string quoted(const std::string& sql) {
        auto r = db_.read("SELECT quote(x) || ' ' || typeof(x) FROM (" + sql + " AS x)");
        EXPECT_TRUE(r.select()) << sql;
        return r.column<std::string>(0);
    }

    void define(const std::string& name, int count, std::function<void(function&)> body) {
        db_.create_function(name, count, std::move(body));
    }

    temp_directory dir_;
    database db_{dir_.file("functions.db"), open_mode::read_write_create};
};

TEST_F(SqlFunctionTest, CallableReadsParametersAndSetsResult) {
    define("plus", 2, [](function& f) {
        f.return_value(f.parameter<long long>(0) + f.parameter<long long>(1));
    });
    EXPECT_EQ(quoted("SELECT plus(40, 2)"), "42 integer");
    EXPECT_EQ(quoted("SELECT plus(5000000000, 1)"), "5000000001 integer");
    auto r = db_.read("SELECT plus(?, ?)");
    ASSERT_TRUE(r.select(1, 2));
    EXPECT_EQ(r.column<int>(0), 3);
}

TEST_F(SqlFunctionTest, ReadsParametersOfEveryType) {
    std::string log;
    define("probe", -1, [&](function& f) {
        log = std::to_string(f.parameter_count()) + ":";
        log += f.parameter<std::string>(0) + "|" + f.parameter<const char*>(0) + "|" +
               f.parameter<char>(0) + "|";
        log +=
            std::to_string(f.parameter<bool>(1)) + std::to_string(f.parameter<signed char>(1)) +
            std::to_string(f.parameter<unsigned char>(1)) + std::to_string(f.parameter<short>(1)) +
            std::to_string(f.parameter<unsigned short>(1)) + std::to_string(f.parameter<int>(1)) +
            std::to_string(f.parameter<unsigned int>(1)) + "|";
        log += std::to_string(f.parameter<long long>(2)) + "|" +
               std::to_string(f.parameter<unsigned long long>(2)) + "|";
        log += std::to_string(f.parameter<float>(3)) + "|" +
               std::to_string(f.parameter<double>(3)) + "|";
        const raw_data blob = f.parameter<raw_data>(4);
        log +=
            std::string(static_cast<const char*>(blob.data), static_cast<std::size_t>(blob.size));
        for (unsigned i = 0; i < 6; ++i) {
            log += std::to_string(f.parameter_type(i));
        }
    });
    (void)quoted("SELECT probe('xyz', 7, 6000000000, 0.5, x'616263', NULL)");
    EXPECT_EQ(log, "6:xyz|xyz|x|1777777|6000000000|6000000000|0.500000|0.500000|abc311245");
}

TEST_F(SqlFunctionTest, NullParametersReadAsEmptyValues) {
    std::string log;
    define("nulls", 1, [&](function& f) {
        log = f.parameter<std::string>(0) + "|" + std::to_string(f.parameter<char>(0) == '\0') +
              std::to_string(f.parameter<const char*>(0) == nullptr) +
              std::to_string(f.parameter<int>(0)) + std::to_string(f.parameter<raw_data>(0).size);
    });
    (void)quoted("SELECT nulls(NULL)");
    EXPECT_EQ(log, "|1100");
}

TEST_F(SqlFunctionTest, SetsResultsOfEveryForm) {
    static const char static_text[] = "kept";
    static const char blob_bytes[] = {'\x01', '\x02'};
    struct row {
        const char* name;
        std::function<void(function&)> body;
        const char* expected;
    };
    const row rows[] = {
        {"r_none", [](function&) {}, "NULL null"},
        {"r_null", [](function& f) { f.return_value(); }, "NULL null"},
        {"r_bool", [](function& f) { f.return_value(true); }, "1 integer"},
        {"r_short", [](function& f) { f.return_value(static_cast<short>(-3)); }, "-3 integer"},
        {"r_uint", [](function& f) { f.return_value(7u); }, "7 integer"},
        {"r_int64", [](function& f) { f.return_value(-6000000000LL); }, "-6000000000 integer"},
        {"r_uint64", [](function& f) { f.return_value(std::uint64_t{6000000000}); },
         "6000000000 integer"},
        {"r_float", [](function& f) { f.return_value(1.5f); }, "1.5 real"},
        {"r_double", [](function& f) { f.return_value(-2.25); }, "-2.25 real"},
        {"r_char", [](function& f) { f.return_value('z'); }, "'z' text"},
        {"r_cstr", [](function& f) { f.return_value("copied"); }, "'copied' text"},
        {"r_static", [](function& f) { f.return_value(static_text, false); }, "'kept' text"},
        {"r_string", [](function& f) { f.return_value(std::string("str") + "ing"); },
         "'string' text"},
        {"r_blob",
         [](function& f) {
             f.return_value(raw_data{blob_bytes, 2});
         },
         "X'0102' blob"},
        {"r_blob_static",
         [](function& f) {
             f.return_value(raw_data{blob_bytes, 2}, false);
         },
         "X'0102' blob"},
        {"r_twice",
         [](function& f) {
             f.return_value(1);
             f.return_value("second");
         },
         "'second' text"},
    };
    for (const auto& r : rows) {
        define(r.name, 0, r.body);
        EXPECT_EQ(quoted(std::string("SELECT ") + r.name + "()"), r.expected) << r.name;
    }
}

TEST_F(SqlFunctionTest, OutOfRangeParameterFailsTheStatement) {
    define("second", 1, [](function& f) { f.return_value(f.parameter<int>(1)); });
    define("second_type", 1, [](function& f) { f.return_value(f.parameter_type(3)); });
    auto caught = expect_sql_error<std::domain_error>([&] { (void)quoted("SELECT second(1)"); },
                                                      SQLITE_ERROR);
    EXPECT_EQ(caught.what,
              "Attempt to use vesk::sql::function::parameter<>() with out of range index: 1");
    caught = expect_sql_error<std::domain_error>([&] { (void)quoted("SELECT second_type(1)"); },
                                                 SQLITE_ERROR);
    EXPECT_EQ(caught.what,
              "Attempt to use vesk::sql::function::parameter_type() with out of range index: 3");
}

TEST_F(SqlFunctionTest, VoidPointerResultIsRefused) {
    define("pointer", 0, [](function& f) {
        static int x = 0;
        f.return_value(static_cast<const void*>(&x));
    });
    const auto caught = expect_sql_error<std::domain_error>(
        [&] { (void)quoted("SELECT pointer()"); }, SQLITE_ERROR);
    EXPECT_EQ(caught.what,
              "Returning void pointers is illegal. If you wish to return null, use "
              "vesk::sql::function::return_value() without parameters. If you wish to return "
              "data, return a vesk::sql::raw_data.");
}

TEST_F(SqlFunctionTest, ReturnErrorFailsTheStatementWithItsText) {
    define("refuse", 0, [](function& f) { f.return_error("not today"); });
    define("refuse_str", 0, [](function& f) { f.return_error(std::string("nor tomorrow")); });
    EXPECT_EQ(expect_sql_error<std::domain_error>([&] { (void)quoted("SELECT refuse()"); }, 1).what,
              "not today");
    EXPECT_EQ(
        expect_sql_error<std::domain_error>([&] { (void)quoted("SELECT refuse_str()"); }, 1).what,
        "nor tomorrow");
}

TEST_F(SqlFunctionTest, ExceptionsBecomeSqlErrors) {
    struct row {
        const char* name;
        std::function<void(function&)> body;
        const char* message;
    };
    const row rows[] = {
        {"t_runtime", [](function&) { throw std::runtime_error("went wrong"); }, "went wrong"},
        {"t_wrapper", [this](function&) { (void)db_.read("SELEKT"); },
         "near \"SELEKT\": syntax error"},
        {"t_unknown", [](function&) { throw 42; }, "Unknown exception in vesk::sql::function"},
        {"t_empty", std::function<void(function&)>(), std::bad_function_call().what()},
    };
    for (const auto& r : rows) {
        define(r.name, 0, r.body);
        const auto caught = expect_sql_error<std::domain_error>(
            [&] { (void)quoted(std::string("SELECT ") + r.name + "()"); }, SQLITE_ERROR);
        EXPECT_EQ(caught.what, r.message) << r.name;
    }
}

TEST_F(SqlFunctionTest, BadAllocBecomesOutOfMemory) {
    define("hungry", 0, [](function&) { throw std::bad_alloc(); });
    try {
        (void)quoted("SELECT hungry()");
        ADD_FAILURE() << "nothing thrown";
    } catch (const vesk::sql::exception& e) {
        ADD_FAILURE() << "a wrapper exception, code " << e.code();
    } catch (const std::bad_alloc&) {
        SUCCEED();
    }
    // The connection stays usable.
    EXPECT_EQ(quoted("SELECT 1"), "1 integer");
}

TEST_F(SqlFunctionTest, WrongArgumentCountIsRefusedBySqlite) {
    define("one", 1, [](function& f) { f.return_value(1); });
    const auto caught =
        expect_sql_error<std::domain_error>([&] { (void)db_.read("SELECT one()"); }, SQLITE_ERROR);
    EXPECT_EQ(caught.what, "wrong number of arguments to function one()");
}

TEST_F(SqlFunctionTest, RegistrationFailureRaisesAndKeepsTheCopyUntilClose) {
    auto token = std::make_shared<int>(0);
    {
        database db(dir_.file("other.db"), open_mode::read_write_create);
        const std::string too_long(300, 'f');
        const auto caught = expect_sql_error<std::logic_error>(
            [&] { db.create_function(too_long, 0, [token](function&) {}); }, SQLITE_MISUSE);
        EXPECT_EQ(caught.query, "");
        EXPECT_EQ(token.use_count(), 2);
        db.create_function("ok", 0, [token](function&) {});
        EXPECT_EQ(token.use_count(), 3);
    }
    // Both copies went with the connection.
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(SqlFunctionTest, RedefinitionReplacesTheFunction) {
    define("which", 0, [](function& f) { f.return_value(1); });
    define("which", 0, [](function& f) { f.return_value(2); });
    EXPECT_EQ(quoted("SELECT which()"), "2 integer");
}

}  // namespace
