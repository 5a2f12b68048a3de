// Reads: the select / row_advance loop, typed columns by index and by name, and every misuse the
// wrapper reports itself, with its exact message.
#include "vesk/sql/read.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "tests/sql/expect_sql_error.hpp"
#include "tests/support/temp_directory.hpp"
#include "vesk/sql/database.hpp"

namespace {

using vesk::sql::database;
using vesk::sql::open_mode;
using vesk::sql::raw_data;
using vesk::sql::testing::expect_sql_error;
using vesk::testing::temp_directory;

// Fixture behind the ReadTest cases: a new database file whose table t holds one fully filled row,
// one with negative numbers and a NULL blob, and one that is NULL apart from its id. Tests pick
// the kind of data they need by id, so changing a row here changes expected values further down.
class ReadTest : public ::testing::Test {
  protected:
    ReadTest() {
        db_.execute(
            "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, size INTEGER, f REAL, b BLOB)");
        // 3000000000 is above 2147483647, the largest 32-bit signed value, so reading size back
        // intact needs a 64-bit column read.
        db_.execute("INSERT INTO t VALUES(1, 'alpha', 3000000000, 2.5, x'00ff10')");
        db_.execute("INSERT INTO t VALUES(2, 'beta', -7, -0.25, NULL)");
        db_.execute("INSERT INTO t VALUES(3, NULL, NULL, NULL, NULL)");
    }

    // Must stay declared before db_: members are built in order, so the directory exists when the
    // file is opened, and destroyed in reverse, so the database goes before its directory is
    // removed.
    temp_directory dir_;
    database db_{dir_.file("read.db"), open_mode::read_write_create};
};

TEST_F(ReadTest, SelectAndRowAdvanceWalkAllRows) {
    auto r = db_.read("SELECT id, name FROM t WHERE id >= ? ORDER BY id");
    std::string names;
    int rows = 0;
    // select binds the argument and already stands on the first row, so the body runs before the
    // first row_advance. With 2 bound, ids 2 and 3 match; the name of row 3 is NULL and adds only
    // its separator, giving "beta;;".
    for (bool more = r.select(2); more; more = r.row_advance()) {
        EXPECT_TRUE(r.row_available());
        names += r.column<std::string>("name") + ";";
        ++rows;
    }
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(names, "beta;;");
    // On an open database, running out of rows makes this return false; it does not throw as the
    // column calls do.
    EXPECT_FALSE(r.row_available());
    // select starts over, with new arguments.
    ASSERT_TRUE(r.select(1));
    EXPECT_EQ(r.column<int>(0), 1);
}

TEST_F(ReadTest, ReadsColumnsOfEveryType) {
    auto r = db_.read("SELECT id, name, size, f, b FROM t WHERE id = 1");
    ASSERT_TRUE(r.select());
    EXPECT_EQ(r.column_count(), 5u);
    EXPECT_EQ(r.column<std::string>("name"), "alpha");
    EXPECT_STREQ(r.column<const char*>("name"), "alpha");
    // A char read takes the first character of the text, here the 'a' of "alpha".
    EXPECT_EQ(r.column<char>("name"), 'a');
    EXPECT_TRUE(r.column<bool>("id"));
    EXPECT_EQ(r.column<signed char>("id"), 1);
    EXPECT_EQ(r.column<unsigned char>("id"), 1);
    EXPECT_EQ(r.column<short>("id"), 1);
    EXPECT_EQ(r.column<unsigned short>("id"), 1);
    EXPECT_EQ(r.column<int>("id"), 1);
    EXPECT_EQ(r.column<unsigned int>("id"), 1u);
    EXPECT_EQ(r.column<long long>("size"), 3000000000LL);
    EXPECT_EQ(r.column<unsigned long long>("size"), 3000000000ULL);
    EXPECT_EQ(r.column<std::uint64_t>("size"), 3000000000ULL);
    EXPECT_FLOAT_EQ(r.column<float>("f"), 2.5f);
    EXPECT_DOUBLE_EQ(r.column<double>("f"), 2.5);
    const auto blob = r.column<raw_data>("b");
    ASSERT_EQ(blob.size, 3);
    // Compared by length because the blob starts with a zero byte, where a string comparison would
    // stop. The ASSERT on the size comes first so that three bytes are known to be there.
    EXPECT_EQ(std::memcmp(blob.data, "\x00\xff\x10", 3), 0);
    EXPECT_EQ(r.column_type("id"), SQLITE_INTEGER);
    EXPECT_EQ(r.column_type(3), SQLITE_FLOAT);
    EXPECT_EQ(r.column_type("name"), SQLITE_TEXT);
    EXPECT_EQ(r.column_type("b"), SQLITE_BLOB);
    // SQLite's own conversions where the stored type differs.
    EXPECT_EQ(r.column<std::string>("size"), "3000000000");
    // SQLite turns a REAL into an integer by dropping the fraction, so 2.5 becomes 2.
    EXPECT_EQ(r.column<int>("f"), 2);
}

TEST_F(ReadTest, NegativeValuesConvertToTheRequestedType) {
    auto r = db_.read("SELECT size, f FROM t WHERE id = 2");
    ASSERT_TRUE(r.select());
    EXPECT_EQ(r.column<int>(0), -7);
    EXPECT_EQ(r.column<signed char>(0), -7);
    EXPECT_EQ(r.column<long long>(0), -7);
    EXPECT_DOUBLE_EQ(r.column<double>(1), -0.25);
}

TEST_F(ReadTest, NullColumnsReadAsEmptyValues) {
    auto r = db_.read("SELECT name, size, b FROM t WHERE id = 3");
    ASSERT_TRUE(r.select());
    EXPECT_EQ(r.column<std::string>(0), "");
    // The pointer form keeps NULL apart from empty text; the std::string form above cannot.
    EXPECT_EQ(r.column<const char*>(0), nullptr);
    EXPECT_EQ(r.column<char>(0), '\0');
    EXPECT_EQ(r.column<int>(1), 0);
    EXPECT_FALSE(r.column<bool>(1));
    EXPECT_EQ(r.column<raw_data>(2).size, 0);
    // A NULL number reads as 0, just like a stored 0, so column_type is what tells the two apart.
    EXPECT_EQ(r.column_type(0), SQLITE_NULL);
}

TEST_F(ReadTest, TextWithZeroBytesKeepsItsLength) {
    auto r = db_.read("SELECT CAST(x'610062' AS TEXT), ''");
    ASSERT_TRUE(r.select());
    // The explicit length 3 is needed on the expected side too: built from the bare literal, the
    // string would end at the zero byte and hold only "a".
    EXPECT_EQ(r.column<std::string>(0), std::string("a\0b", 3));
    EXPECT_EQ(r.column<char>(1), '\0');
}

// Lookup by name stops at the first match, so the second of two equal names can be reached only by
// index.
TEST_F(ReadTest, FirstOfEqualNamesWinsAndNamesAreCaseSensitive) {
    auto r = db_.read("SELECT 1 AS size, 2 AS size");
    ASSERT_TRUE(r.select());
    EXPECT_EQ(r.column<int>("size"), 1);
    EXPECT_EQ(r.column_name(1), "size");
    // SQLite itself ignores case in column names, but this lookup does not: "Size" fails although
    // "size" exists twice.
    const auto caught =
        expect_sql_error<std::out_of_range>([&] { (void)r.column<int>("Size"); }, SQLITE_RANGE);
    EXPECT_EQ(caught.what,
              "Attempt to access vesk::sql::read column data with non existent column name: "
              "\"Size\"");
    EXPECT_EQ(caught.query, "SELECT 1 AS size, 2 AS size");
    expect_sql_error<std::out_of_range>([&] { (void)r.column_type("Size"); }, SQLITE_RANGE);
}

TEST_F(ReadTest, OutOfRangeIndexesAreRefused) {
    auto r = db_.read("SELECT id FROM t");
    ASSERT_TRUE(r.select());
    // Pairs a call with the exact message it must raise, so the three accessors share one checking
    // loop.
    struct row {
        std::function<void()> call;
        const char* message;
    };
    // The query has one column, so 0 is the only valid index and 1 is the nearest one outside. The
    // lambdas hold r by reference and must run while it is alive.
    const row rows[] = {
        {[&] { (void)r.column_name(1); },
         "Attempt to use vesk::sql::read::column_name() with out of range index: 1"},
        {[&] { (void)r.column_type(7); },
         "Attempt to use vesk::sql::read::column_type() with out of range index: 7"},
        {[&] { (void)r.column<int>(2); },
         "Attempt to use vesk::sql::read::column<>() with out of range index: 2"},
    };
    for (const auto& c : rows) {
        const auto caught = expect_sql_error<std::out_of_range>(c.call, SQLITE_RANGE);
        EXPECT_EQ(caught.what, c.message);
        EXPECT_EQ(caught.query, "SELECT id FROM t");
    }
}

TEST_F(ReadTest, ReadingWithoutACurrentRowIsLogicError) {
    auto r = db_.read("SELECT id FROM t WHERE id = ?");
    const char* prefix = "Attempt to use vesk::sql::read::";
    const char* suffix = "() after all rows have been retrieved.";
    // Runs the same four misuses against whatever state r is in when called. A refused call must
    // leave that state alone, since each check relies on the one before it not having moved the
    // statement.
    auto check_all = [&] {
        EXPECT_EQ(expect_sql_error<std::logic_error>([&] { r.row_advance(); }, 21).what,
                  std::string(prefix) + "row_advance" + suffix);
        EXPECT_EQ(expect_sql_error<std::logic_error>([&] { (void)r.column_type(0); }, 21).what,
                  std::string(prefix) + "column_type" + suffix);
        EXPECT_EQ(expect_sql_error<std::logic_error>([&] { (void)r.column<int>(0); }, 21).what,
                  std::string(prefix) + "column<>" + suffix);
        EXPECT_EQ(expect_sql_error<std::logic_error>([&] { (void)r.column<int>("id"); }, 21).what,
                  std::string(prefix) + "column<>" + suffix);
    };
    check_all();  // before the first select
    ASSERT_TRUE(r.select(1));
    EXPECT_FALSE(r.row_advance());
    check_all();  // after the last row
    // Finding nothing is an ordinary false result; the error comes only when a row is then read or
    // advanced.
    EXPECT_FALSE(r.select(99));
    check_all();  // nothing found
}

TEST_F(ReadTest, ParameterCountIsCheckedBeforeSqlite) {
    auto r = db_.read("SELECT id FROM t WHERE id = ?");
    // One placeholder and no argument. The next call passes two, so the count is checked in both
    // directions, and the whole message is compared, spelling included.
    auto caught = expect_sql_error<std::logic_error>([&] { (void)r.select(); }, 21);
    EXPECT_EQ(caught.what,
              "Wrong amount of parameters to vesk::sql::read::select(). Expected 1. Recieved: 0.");
    EXPECT_EQ(caught.query, "SELECT id FROM t WHERE id = ?");
    caught = expect_sql_error<std::logic_error>([&] { (void)r.select(1, 2); }, 21);
    EXPECT_EQ(caught.what,
              "Wrong amount of parameters to vesk::sql::read::select(). Expected 1. Recieved: 2.");
}

TEST_F(ReadTest, StatementWithoutSqlHasNoColumns) {
    // SQLite prepares text without a statement successfully but yields no statement handle, so
    // read() succeeds and the failure appears at select, with the same message as for a closed
    // database.
    for (const char* text : {"", "-- only a comment"}) {
        auto r = db_.read(text);
        EXPECT_EQ(r.column_count(), 0u);
        const auto caught = expect_sql_error<std::logic_error>([&] { (void)r.select(); }, 21);
        EXPECT_EQ(caught.what,
                  "Attempt to use vesk::sql::read after its database has been closed.");
    }
}

TEST_F(ReadTest, SyntaxErrorIsDomainErrorWithQuery) {
    const auto caught =
        expect_sql_error<std::domain_error>([&] { (void)db_.read("SELEKT 1"); }, SQLITE_ERROR);
    EXPECT_EQ(caught.query, "SELEKT 1");
    EXPECT_EQ(caught.what, "near \"SELEKT\": syntax error");
}

TEST_F(ReadTest, TextAfterTheFirstStatementIsIgnored) {
    // SQLite compiles up to the end of the first statement, so the DROP is never run. The count
    // taken below with a second statement proves that t still has its three rows.
    auto r = db_.read("SELECT 5; DROP TABLE t;");
    ASSERT_TRUE(r.select());
    EXPECT_EQ(r.column<int>(0), 5);
    auto count = db_.read("SELECT count(*) FROM t");
    ASSERT_TRUE(count.select());
    EXPECT_EQ(count.column<int>(0), 3);
}

TEST(ReadAfterCloseTest, NamesSurviveValuesDoNot) {
    temp_directory dir;
    // The database is local to the lambda and is closed on return, while the read outlives it.
    // EXPECT_TRUE is used inside because ASSERT_TRUE returns without a value, which a lambda
    // returning a read cannot do.
    auto r = [&] {
        database db(dir.file("closed.db"), open_mode::read_write_create);
        auto r = db.read("SELECT 1 AS one, 2 AS two");
        EXPECT_TRUE(r.select());
        return r;
    }();
    // The column count and names stay readable after the close; the calls listed below need the
    // live statement and throw.
    EXPECT_EQ(r.column_count(), 2u);
    EXPECT_EQ(r.column_name(1), "two");
    const char* closed = "Attempt to use vesk::sql::read after its database has been closed.";
    // row_available is in the list on purpose: it throws once the database is closed, instead of
    // answering false. The element type is spelled out because each lambda has a type of its own.
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [&] { (void)r.column<int>(0); }, [&] { (void)r.column_type(0); },
             [&] { (void)r.row_available(); }, [&] { (void)r.row_advance(); },
             [&] { (void)r.select(); }}) {
        const auto caught = expect_sql_error<std::logic_error>(call, 21);
        EXPECT_EQ(caught.what, closed);
        EXPECT_EQ(caught.query, "");
    }
}

TEST(ReadAfterCloseTest, CopiesShareTheState) {
    temp_directory dir;
    database db(dir.file("copies.db"), open_mode::read_write_create);
    auto r = db.read("SELECT 1 UNION ALL SELECT 2");
    // The copy is a second handle on the same statement, not a second cursor: after r.select()
    // stands on 1, advancing the copy moves r to 2 as well.
    auto copy = r;
    ASSERT_TRUE(r.select());
    EXPECT_TRUE(copy.row_available());
    EXPECT_TRUE(copy.row_advance());
    EXPECT_EQ(r.column<int>(0), 2);
    // Closing through one handle closes the statement for both, so the open count drops to 0 even
    // though copy still exists.
    r.close();
    EXPECT_EQ(db.open_statement_count(), 0);
    expect_sql_error<std::logic_error>([&] { (void)copy.select(); }, 21);
}

}  // namespace
