// The connection: open modes and their failures, the checksum functions on every connection,
// tracked statements at close, and SQLite failures of whole files (busy, read-only, damaged).
#include "vesk/sql/database.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

#include "tests/sql/connection_spy.hpp"
#include "tests/sql/expect_sql_error.hpp"
#include "tests/support/temp_directory.hpp"
#include "vesk/sql/exception.hpp"

namespace {

using vesk::sql::database;
using vesk::sql::open_mode;
using vesk::sql::testing::connection_spy;
using vesk::sql::testing::expect_sql_error;
using vesk::testing::temp_directory;

class DatabaseTest : public ::testing::Test {
  protected:
    temp_directory dir_;
    std::string path_ = dir_.file("test.db");

    void make_table() {
        database db(path_, open_mode::read_write_create);
        db.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)");
        db.execute("INSERT INTO t(v) VALUES('one')");
    }
};

TEST_F(DatabaseTest, CreatesAndReopensAFile) {
    make_table();
    database db(path_, open_mode::read_write);
    auto r = db.read("SELECT v FROM t");
    ASSERT_TRUE(r.select());
    EXPECT_EQ(r.column<std::string>(0), "one");
}

TEST_F(DatabaseTest, OpensWithoutSqliteMutexesInTheRequestedMode) {
    make_table();
    connection_spy spy;
    {
        database db(path_, open_mode::read_write);
        EXPECT_EQ(sqlite3_db_mutex(spy.handle()), nullptr);
        EXPECT_EQ(sqlite3_db_readonly(spy.handle(), "main"), 0);
    }
    database db(path_, open_mode::read_only);
    EXPECT_EQ(sqlite3_db_mutex(spy.handle()), nullptr);
    EXPECT_EQ(sqlite3_db_readonly(spy.handle(), "main"), 1);
}

TEST_F(DatabaseTest, ReadWriteDoesNotCreate) {
    expect_sql_error<std::system_error>([&] { database db(path_, open_mode::read_write); },
                                        SQLITE_CANTOPEN);
    EXPECT_FALSE(std::ifstream(path_).good());
}

TEST_F(DatabaseTest, MissingDirectoryIsCantopenWithEmptyQuery) {
    const auto caught = expect_sql_error<std::system_error>(
        [&] { database db(dir_.file("no/such/dir.db"), open_mode::read_write_create); },
        SQLITE_CANTOPEN);
    EXPECT_EQ(caught.query, "");
    EXPECT_EQ(caught.condition, std::make_error_code(std::errc::operation_not_permitted));
    EXPECT_EQ(caught.what.find("unable to open database file"), 0u) << caught.what;
}

TEST_F(DatabaseTest, ModeOutsideTheTableGetsNoHandle) {
    const auto caught = expect_sql_error<std::logic_error>(
        [&] { database db(path_, static_cast<open_mode>(3)); }, SQLITE_MISUSE);
    EXPECT_EQ(caught.what, "Database could not open, code: 21");
    EXPECT_EQ(caught.query, "");
}

TEST_F(DatabaseTest, EveryConnectionHasTheChecksumFunctions) {
    database db(path_, open_mode::read_write_create);
    auto r = db.read(
        "SELECT CRC16('123456789'), CRC16C('123456789'), CRC16D('123456789'), "
        "CRC32('123456789'), CRC32C('123456789'), CRC32K('123456789'), CRC64('123456789'), "
        "CRC32(NULL), CRC32(''), CRC32(123) = CRC32('123')");
    ASSERT_TRUE(r.select());
    EXPECT_EQ(r.column<int>(0), 46280);
    EXPECT_EQ(r.column<int>(1), 36974);
    EXPECT_EQ(r.column<int>(2), 44796);
    EXPECT_EQ(r.column<int>(3), -873187034);
    EXPECT_EQ(r.column<int>(4), -486108541);
    EXPECT_EQ(r.column<int>(5), 759025838);
    EXPECT_EQ(r.column<long long>(6), -7395533204333446662LL);
    EXPECT_EQ(r.column<int>(7), 0);
    EXPECT_EQ(r.column<int>(8), 0);
    EXPECT_EQ(r.column<int>(9), 1);
}

TEST_F(DatabaseTest, ReadOnlyRefusesWrites) {
    make_table();
    database db(path_, open_mode::read_only);
    auto r = db.read("SELECT count(*) FROM t");
    ASSERT_TRUE(r.select());
    EXPECT_EQ(r.column<int>(0), 1);
    const auto caught = expect_sql_error<std::system_error>(
        [&] { (void)db.execute("INSERT INTO t(v) VALUES('two')"); }, SQLITE_READONLY);
    EXPECT_EQ(caught.query, "INSERT INTO t(v) VALUES('two')");
    EXPECT_EQ(caught.condition, std::make_error_code(std::errc::bad_file_descriptor));
}

TEST_F(DatabaseTest, BusyDatabaseReportsCode5WithoutQuery) {
    make_table();
    database holder(path_, open_mode::read_write);
    holder.execute("BEGIN EXCLUSIVE");
    database db(path_, open_mode::read_write);
    db.busy_timeout(20);
    const auto caught = expect_sql_error<std::system_error>(
        [&] { (void)db.execute("INSERT INTO t(v) VALUES('two')"); }, SQLITE_BUSY);
    EXPECT_EQ(caught.query, "");
    // From a read too, whose statement has a text.
    const auto from_read = expect_sql_error<std::system_error>(
        [&] {
            auto r = db.read("SELECT * FROM t");
            (void)r.select();
        },
        SQLITE_BUSY);
    EXPECT_EQ(from_read.query, "");
    EXPECT_EQ(from_read.condition, std::make_error_code(std::errc::device_or_resource_busy));
    holder.execute("COMMIT");
    EXPECT_EQ(db.execute("INSERT INTO t(v) VALUES('two')"), 1);
}

TEST_F(DatabaseTest, DamagedFileIsRefused) {
    make_table();
    {
        // Garbage over the header and the first pages of a real database.
        std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
        const std::string garbage(4096, '\x5a');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    database db(path_, open_mode::read_write);
    const auto caught = expect_sql_error<std::system_error>(
        [&] {
            auto r = db.read("SELECT * FROM t");
            (void)r.select();
        },
        SQLITE_NOTADB);
    EXPECT_EQ(caught.query, "SELECT * FROM t");
}

TEST_F(DatabaseTest, DamagedPageIsCorrupt) {
    {
        database db(path_, open_mode::read_write_create);
        db.execute("CREATE TABLE t(v TEXT)");
        for (int i = 0; i < 200; ++i) {
            db.execute("INSERT INTO t VALUES(?)", std::string(100, 'x'));
        }
    }
    {
        // Keep the header, wreck the table's pages.
        std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4096);
        const std::string garbage(8192, '\x5a');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    database db(path_, open_mode::read_write);
    expect_sql_error<std::system_error>(
        [&] {
            auto r = db.read("SELECT count(*) FROM t WHERE v <> ''");
            (void)r.select();
        },
        SQLITE_CORRUPT);
}

TEST_F(DatabaseTest, CopiesShareTheConnection) {
    database db(path_, open_mode::read_write_create);
    auto r = [&] {
        database copy = db;
        copy.execute("CREATE TABLE t(v)");
        return copy.read("SELECT * FROM t");
    }();
    EXPECT_EQ(db.open_statement_count(), 1);
    EXPECT_FALSE(r.select());
}

TEST_F(DatabaseTest, OpenStatementsListsTrackedTextsOnly) {
    database db(path_, open_mode::read_write_create);
    db.execute("CREATE TABLE t(v)");
    auto r = db.read("SELECT v FROM t");
    auto w = db.write("DELETE FROM t");
    auto untracked = db.write("UPDATE t SET v = 1", false);
    auto n = db.new_row("INSERT INTO t VALUES(1)");
    EXPECT_EQ(db.open_statement_count(), 3);
    auto texts = db.open_statements();
    std::sort(texts.begin(), texts.end());
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "DELETE FROM t");
    EXPECT_EQ(texts[1], "INSERT INTO t VALUES(1)");
    EXPECT_EQ(texts[2], "SELECT v FROM t");
    w.close();
    EXPECT_EQ(db.open_statement_count(), 2);
    {
        auto gone = db.read("SELECT 1");
        EXPECT_EQ(db.open_statement_count(), 3);
    }
    EXPECT_EQ(db.open_statement_count(), 2);
}

TEST_F(DatabaseTest, ClosingFinalizesTrackedStatements) {
    auto statements = [&] {
        database db(path_, open_mode::read_write_create);
        db.execute("CREATE TABLE t(v)");
        return std::tuple{db.read("SELECT v FROM t"), db.write("DELETE FROM t"),
                          db.new_row("INSERT INTO t VALUES(1)")};
    }();
    auto& r = std::get<0>(statements);
    auto& w = std::get<1>(statements);
    auto& n = std::get<2>(statements);
    const auto caught = expect_sql_error<std::logic_error>([&] { (void)r.select(); }, 21);
    EXPECT_EQ(caught.what, "Attempt to use vesk::sql::read after its database has been closed.");
    EXPECT_EQ(caught.query, "");
    expect_sql_error<std::logic_error>([&] { (void)w.execute(); }, 21);
    expect_sql_error<std::logic_error>([&] { (void)n.create(); }, 21);
}

TEST_F(DatabaseTest, UntrackedStatementOutlivesItsConnectionSafely) {
    auto statements = [&] {
        database db(path_, open_mode::read_write_create);
        db.execute("CREATE TABLE t(v)");
        return std::pair{db.write("DELETE FROM t", false),
                         db.new_row("INSERT INTO t VALUES(1)", false)};
    }();
    auto& w = statements.first;
    auto& n = statements.second;
    // Still prepared, but cut loose: running it fails instead of touching a closed connection.
    const auto caught = expect_sql_error<std::logic_error>([&] { (void)w.execute(); }, 21);
    EXPECT_EQ(caught.what, "Attempt to use vesk::sql::write after its database has been closed.");
    expect_sql_error<std::logic_error>([&] { (void)n.create(); }, 21);
    // Releasing them now finalizes them and completes the deferred close.
}

}  // namespace
