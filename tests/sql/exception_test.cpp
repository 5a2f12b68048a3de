// The error path: the code -> type table for every code, the messages made when none is given,
// slicing, and the codes that real SQLite failures produce.
#include "vesk/sql/exception.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <typeinfo>

#include "tests/sql/connection_spy.hpp"
#include "tests/sql/expect_sql_error.hpp"
#include "tests/support/temp_directory.hpp"
#include "vesk/sql/database.hpp"
#include "vesk/sql/detail/raise.hpp"

namespace {

using vesk::sql::database;
using vesk::sql::open_mode;
using vesk::sql::testing::connection_spy;
using vesk::sql::testing::expect_sql_error;
using vesk::testing::temp_directory;

enum class kind { domain, runtime, length, invalid, logic, range, bad_alloc, system };

struct expected_type {
    kind what;
    std::errc condition = std::errc{};
};

// Written out independently of the wrapper's table.
const std::map<int, expected_type> expected_types = {
    {1, {kind::domain}},
    {2, {kind::runtime}},
    {3, {kind::system, std::errc::permission_denied}},
    {4, {kind::runtime}},
    {5, {kind::system, std::errc::device_or_resource_busy}},
    {6, {kind::system, std::errc::resource_unavailable_try_again}},
    {7, {kind::bad_alloc}},
    {8, {kind::system, std::errc::bad_file_descriptor}},
    {9, {kind::system, std::errc::interrupted}},
    {10, {kind::system, std::errc::io_error}},
    {11, {kind::system, std::errc::illegal_byte_sequence}},
    {12, {kind::system, std::errc::operation_not_supported}},
    {13, {kind::system, std::errc::no_space_on_device}},
    {14, {kind::system, std::errc::operation_not_permitted}},
    {15, {kind::system, std::errc::protocol_not_supported}},
    {16, {kind::system, std::errc::no_such_file_or_directory}},
    {17, {kind::system, std::errc::result_out_of_range}},
    {18, {kind::length}},
    {19, {kind::logic}},
    {20, {kind::invalid}},
    {21, {kind::logic}},
    {22, {kind::system, std::errc::function_not_supported}},
    {23, {kind::system, std::errc::permission_denied}},
    {24, {kind::system, std::errc::illegal_byte_sequence}},
    {25, {kind::range}},
    {26, {kind::system, std::errc::illegal_byte_sequence}},
};

expected_type expected_for(int code) {
    const auto found = expected_types.find(code);
    return found != expected_types.end() ? found->second : expected_type{kind::runtime};
}

// The most derived standard type matches, and no more specific one does.
void expect_standard_type(const std::exception& e, kind what, int code) {
    const bool is_logic = dynamic_cast<const std::logic_error*>(&e) != nullptr;
    const bool is_runtime = dynamic_cast<const std::runtime_error*>(&e) != nullptr;
    switch (what) {
        case kind::domain:
            EXPECT_NE(dynamic_cast<const std::domain_error*>(&e), nullptr) << code;
            break;
        case kind::length:
            EXPECT_NE(dynamic_cast<const std::length_error*>(&e), nullptr) << code;
            break;
        case kind::invalid:
            EXPECT_NE(dynamic_cast<const std::invalid_argument*>(&e), nullptr) << code;
            break;
        case kind::range:
            EXPECT_NE(dynamic_cast<const std::out_of_range*>(&e), nullptr) << code;
            break;
        case kind::logic:
            EXPECT_TRUE(is_logic) << code;
            EXPECT_EQ(dynamic_cast<const std::domain_error*>(&e), nullptr) << code;
            EXPECT_EQ(dynamic_cast<const std::out_of_range*>(&e), nullptr) << code;
            break;
        case kind::runtime:
            EXPECT_TRUE(is_runtime) << code;
            EXPECT_EQ(dynamic_cast<const std::system_error*>(&e), nullptr) << code;
            break;
        case kind::system:
            EXPECT_NE(dynamic_cast<const std::system_error*>(&e), nullptr) << code;
            break;
        case kind::bad_alloc:
            break;
    }
}

TEST(SqlExceptionTest, EveryCodeRaisesItsType) {
    for (int code = 0; code <= 110; ++code) {
        const expected_type expected = expected_for(code);
        try {
            vesk::sql::detail::raise(nullptr, code, "the message", "the query");
        } catch (const vesk::sql::exception& e) {
            EXPECT_NE(expected.what, kind::bad_alloc) << code;
            EXPECT_EQ(e.code(), code);
            EXPECT_EQ(e.query(), code == 5 ? "" : "the query") << code;
            const auto* standard = dynamic_cast<const std::exception*>(&e);
            ASSERT_NE(standard, nullptr) << code;
            expect_standard_type(*standard, expected.what, code);
            if (expected.what == kind::system) {
                const auto& system = dynamic_cast<const std::system_error&>(e);
                EXPECT_EQ(system.code(), std::make_error_code(expected.condition)) << code;
                EXPECT_EQ(system.code().category(), std::generic_category()) << code;
                EXPECT_EQ(std::string(e.what()),
                          "the message: " + std::make_error_code(expected.condition).message())
                    << code;
            } else {
                EXPECT_STREQ(e.what(), "the message") << code;
            }
        } catch (const std::bad_alloc& e) {
            EXPECT_EQ(expected.what, kind::bad_alloc) << code;
            EXPECT_EQ(typeid(e), typeid(std::bad_alloc)) << code;
        } catch (...) {
            ADD_FAILURE() << "code " << code << " threw something else";
        }
    }
}

TEST(SqlExceptionTest, WithoutHandleOrMessageTheTextNamesTheCode) {
    const auto cantopen = expect_sql_error<std::system_error>(
        [] { vesk::sql::detail::raise(nullptr, 14, "", "q"); }, 14);
    EXPECT_EQ(cantopen.what.rfind("Database could not open, code: 14: ", 0), 0u) << cantopen.what;
    EXPECT_EQ(cantopen.query, "q");
    const auto error = expect_sql_error<std::domain_error>(
        [] { vesk::sql::detail::raise(nullptr, 1, "", ""); }, 1);
    EXPECT_EQ(error.what, "Database could not open, code: 1");
}

TEST(SqlExceptionTest, ByValueLosesTheMessageByReferenceKeepsIt) {
    try {
        vesk::sql::detail::raise(nullptr, 19, "kept message", "q");
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcatch-value"
#endif
    } catch (vesk::sql::exception sliced) {  // by value on purpose
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        EXPECT_STREQ(sliced.what(),
                     "Exception sliced. Please catch exceptions via a const reference.");
        EXPECT_EQ(sliced.code(), 19);
        EXPECT_EQ(sliced.query(), "q");
    }
    try {
        vesk::sql::detail::raise(nullptr, 19, "kept message", "q");
    } catch (const vesk::sql::exception& e) {
        EXPECT_STREQ(e.what(), "kept message");
        const vesk::sql::exception copy = e;
        EXPECT_STREQ(copy.what(),
                     "Exception sliced. Please catch exceptions via a const reference.");
    }
    // The standard part is reached first by those who catch std::exception.
    try {
        vesk::sql::detail::raise(nullptr, 1, "as standard", "q");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "as standard");
        EXPECT_NE(dynamic_cast<const vesk::sql::exception*>(&e), nullptr);
    }
}

// Real failures from SQLite, one per code this build can be driven to.
class SqliteCodeTest : public ::testing::Test {
  protected:
    SqliteCodeTest() {
        db_->execute("CREATE TABLE t(v)");
        db_->execute("INSERT INTO t VALUES(1), (2), (3)");
    }

    temp_directory dir_;
    connection_spy spy_;
    std::optional<database> db_{std::in_place, dir_.file("codes.db"), open_mode::read_write_create};
};

TEST_F(SqliteCodeTest, AbortOfAPendingReadByRollback) {
    auto t = db_->transaction();
    // A schema change makes the rollback abort the pending read.
    db_->execute("CREATE TABLE u(w)");
    auto r = db_->read("SELECT v FROM t");
    ASSERT_TRUE(r.select());
    t.rollback();
    expect_sql_error<std::runtime_error>([&] { (void)r.row_advance(); }, SQLITE_ABORT);
}

TEST_F(SqliteCodeTest, LockedTableOfAPendingRead) {
    auto r = db_->read("SELECT v FROM t");
    ASSERT_TRUE(r.select());
    const auto caught = expect_sql_error<std::system_error>(
        [&] { (void)db_->execute("DROP TABLE t"); }, SQLITE_LOCKED);
    EXPECT_EQ(caught.query, "DROP TABLE t");
}

TEST_F(SqliteCodeTest, InterruptIsSystemError) {
    sqlite3* handle = spy_.handle();
    db_->create_function("stop", 0, [handle](vesk::sql::function& f) {
        sqlite3_interrupt(handle);
        f.return_value(1);
    });
    expect_sql_error<std::system_error>(
        [&] {
            auto r = db_->read("SELECT stop() FROM t, t AS a, t AS b");
            for (bool more = r.select(); more; more = r.row_advance()) {
            }
        },
        SQLITE_INTERRUPT);
}

TEST_F(SqliteCodeTest, FullDatabaseIsSystemError) {
    auto pragma = db_->read("PRAGMA max_page_count = 3");
    ASSERT_TRUE(pragma.select());
    expect_sql_error<std::system_error>(
        [&] { (void)db_->execute("INSERT INTO t VALUES(?)", std::string(100000, 'x')); },
        SQLITE_FULL);
}

TEST_F(SqliteCodeTest, TooBigValueIsLengthError) {
    expect_sql_error<std::length_error>(
        [&] {
            auto r = db_->read("SELECT zeroblob(2000000000)");
            (void)r.select();
        },
        SQLITE_TOOBIG);
}

TEST_F(SqliteCodeTest, DeniedStatementIsSystemError) {
    sqlite3_set_authorizer(
        spy_.handle(),
        [](void*, int action, const char*, const char*, const char*, const char*) {
            return action == SQLITE_DELETE ? SQLITE_DENY : SQLITE_OK;
        },
        nullptr);
    const auto caught = expect_sql_error<std::system_error>(
        [&] { (void)db_->execute("DELETE FROM t"); }, SQLITE_AUTH);
    EXPECT_EQ(caught.what.rfind("not authorized", 0), 0u) << caught.what;
    EXPECT_EQ(caught.query, "DELETE FROM t");
}

}  // namespace
