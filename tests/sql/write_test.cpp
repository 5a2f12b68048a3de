// Writes, inserts and the one-shot operations: rows changed, new row ids, binding of every
// argument type, the count check and the SELECT refusal.
#include "vesk/sql/write.hpp"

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

// Fixture with a table shaped for these tests. Column v has no declared type, so SQLite stores a
// value with the type it was bound with, and w refuses NULL, which gives the tests a constraint to
// violate.
class WriteTest : public ::testing::Test {
  protected:
    WriteTest() { db_.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, v, w NOT NULL DEFAULT 0)"); }

    // The stored value and its type, as SQLite sees it.
    std::pair<std::string, std::string> stored(long long id) {
        // quote() renders the value as an SQL literal, so text '1' and integer 1 look different,
        // and typeof() adds the storage class. Together they show how an argument was really
        // bound.
        auto r = db_.read("SELECT quote(v), typeof(v) FROM t WHERE id = ?");
        EXPECT_TRUE(r.select(id));
        return {r.column<std::string>(0), r.column<std::string>(1)};
    }

    temp_directory dir_;
    database db_{dir_.file("write.db"), open_mode::read_write_create};
};

TEST_F(WriteTest, ExecuteReturnsRowsChanged) {
    auto insert = db_.write("INSERT INTO t(v) VALUES(?)");
    EXPECT_EQ(insert.execute(1), 1);
    EXPECT_EQ(insert.execute(2), 1);
    EXPECT_EQ(insert.execute(3), 1);
    // Turns the values 2 and 3 into 12 and 13 and leaves 1 alone, so the DELETE for values above
    // 11 removes two rows.
    auto update = db_.write("UPDATE t SET v = v + 10 WHERE v >= ?");
    EXPECT_EQ(update.execute(2), 2);
    EXPECT_EQ(db_.execute("DELETE FROM t WHERE v > ?", 11), 2);
    // A statement that matches nothing reports 0 and not the 2 of the DELETE before it.
    EXPECT_EQ(db_.execute("DELETE FROM t WHERE v > 100"), 0);
}

TEST_F(WriteTest, CreateReturnsTheNewRowId) {
    auto add = db_.new_row("INSERT INTO t(v) VALUES(?)");
    EXPECT_EQ(add.create("a"), 1);
    EXPECT_EQ(add.create("b"), 2);
    // The row id may be given explicitly. The next automatic id is one above the largest in the
    // table, hence 41 after 40.
    EXPECT_EQ(db_.insert("INSERT INTO t(id, v) VALUES(?, ?)", 40, "c"), 40);
    EXPECT_EQ(db_.insert("INSERT INTO t(v) VALUES('d')"), 41);
}

// One line of the binding table: how to insert a value, and what stored() must then report for it.
// The name is used only to identify a failing case.
struct binding_case {
    const char* name;
    // Takes the shared statement by reference and returns the new row id. The wrapping is needed
    // because each case calls create with a different C++ type.
    std::function<long long(vesk::sql::new_row&)> insert;
    const char* quoted;
    const char* type;
};

TEST_F(WriteTest, BindsEveryArgumentType) {
    // This string and the bytes below are captured by reference in the table, so they must be
    // declared before it and outlive the loop.
    const std::string lvalue = "lvalue text";
    const char blob_bytes[] = {'\x00', '\x01', '\xfe'};
    // The values sit near the limits of their types or carry a sign, so a conversion through the
    // wrong width shows. The int case is written as -2147483647 - 1 because 2147483648 does not
    // fit an int, and 4294967295u has all 32 bits set, which is -1 as an int.
    const binding_case cases[] = {
        {"null", [](auto& n) { return n.create(nullptr); }, "NULL", "null"},
        {"bool", [](auto& n) { return n.create(true); }, "1", "integer"},
        {"signed char", [](auto& n) { return n.create(static_cast<signed char>(-5)); }, "-5",
         "integer"},
        {"unsigned char", [](auto& n) { return n.create(static_cast<unsigned char>(250)); }, "250",
         "integer"},
        {"short", [](auto& n) { return n.create(static_cast<short>(-300)); }, "-300", "integer"},
        {"unsigned short", [](auto& n) { return n.create(static_cast<unsigned short>(65535)); },
         "65535", "integer"},
        {"int", [](auto& n) { return n.create(-2147483647 - 1); }, "-2147483648", "integer"},
        // Converted to int, as the binding table says.
        {"unsigned int", [](auto& n) { return n.create(4294967295u); }, "-1", "integer"},
        {"long long", [](auto& n) { return n.create(-9000000000LL); }, "-9000000000", "integer"},
        {"unsigned long long", [](auto& n) { return n.create(9000000000ULL); }, "9000000000",
         "integer"},
        {"uint64_t", [](auto& n) { return n.create(std::uint64_t{1} << 40); }, "1099511627776",
         "integer"},
        {"float", [](auto& n) { return n.create(0.5f); }, "0.5", "real"},
        {"double", [](auto& n) { return n.create(-1.25); }, "-1.25", "real"},
        {"const char*", [](auto& n) { return n.create("literal"); }, "'literal'", "text"},
        {"string lvalue", [&](auto& n) { return n.create(lvalue); }, "'lvalue text'", "text"},
        {"string temporary",
         [](auto& n) { return n.create(std::string("temp") + std::string(20, 'x')); },
         "'tempxxxxxxxxxxxxxxxxxxxx'", "text"},
        {"char", [](auto& n) { return n.create('q'); }, "'q'", "text"},
        {"raw_data",
         [&](auto& n) {
             // The size is passed explicitly, so the leading zero byte does not end the value and
             // all three bytes arrive as 0001FE.
             return n.create(raw_data{blob_bytes, 3});
         },
         "X'0001FE'", "blob"},
        {"empty raw_data",
         [](auto& n) {
             // Size 0 must be stored as an empty blob, X'' with type blob, and not turn into NULL.
             return n.create(raw_data{"", 0});
         },
         "X''", "blob"},
    };
    // One statement serves all cases, so each call to create also has to replace the binding left
    // by the previous one, whatever its type was.
    auto add = db_.new_row("INSERT INTO t(v) VALUES(?)");
    for (const auto& c : cases) {
        const long long id = c.insert(add);
        // Looked up by the id just returned, so create must report the right row as well as store
        // the right value.
        const auto [quoted, type] = stored(id);
        EXPECT_EQ(quoted, c.quoted) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
}

TEST_F(WriteTest, StringWithZeroByteIsBoundWithItsSize) {
    const std::string text("a\0b", 3);
    const long long id = db_.insert("INSERT INTO t(v) VALUES(?)", text);
    // hex() shows all the bytes, 61 00 62, whereas quote(), which stored() uses, cuts text at the
    // first zero byte.
    auto r = db_.read("SELECT hex(v), typeof(v) FROM t WHERE id = ?");
    ASSERT_TRUE(r.select(id));
    EXPECT_EQ(r.column<std::string>(0), "610062");
    EXPECT_EQ(r.column<std::string>(1), "text");
}

TEST_F(WriteTest, RebindingClearsOldValues) {
    auto add = db_.new_row("INSERT INTO t(v, w) VALUES(?, ?)");
    const long long first = add.create("x", 1);
    // SQLite keeps bindings when a statement is reset, so if passing nullptr did nothing, the 'x'
    // of the first call would be stored again. The second argument satisfies NOT NULL on w.
    const long long second = add.create(nullptr, 2);
    EXPECT_EQ(stored(first).first, "'x'");
    EXPECT_EQ(stored(second).first, "NULL");
}

TEST_F(WriteTest, WrongParameterCountsAreLogicErrors) {
    auto w = db_.write("UPDATE t SET v = ? WHERE id = ?");
    auto n = db_.new_row("INSERT INTO t(v) VALUES(?)");
    // Two placeholders and one argument. The later calls cover a missing argument for create and a
    // surplus one for a statement without placeholders.
    auto caught = expect_sql_error<std::logic_error>([&] { (void)w.execute(1); }, 21);
    EXPECT_EQ(
        caught.what,
        "Wrong amount of parameters to vesk::sql::write::execute(). Expected 2. Recieved: 1.");
    EXPECT_EQ(caught.query, "UPDATE t SET v = ? WHERE id = ?");
    caught = expect_sql_error<std::logic_error>([&] { (void)n.create(); }, 21);
    EXPECT_EQ(
        caught.what,
        "Wrong amount of parameters to vesk::sql::new_row::create(). Expected 1. Recieved: 0.");
    // The one-shot form reports its error under the name write::execute(), as a prepared write
    // does.
    caught = expect_sql_error<std::logic_error>([&] { (void)db_.execute("DELETE FROM t", 3); }, 21);
    EXPECT_EQ(
        caught.what,
        "Wrong amount of parameters to vesk::sql::write::execute(). Expected 0. Recieved: 1.");
    EXPECT_EQ(caught.query, "DELETE FROM t");
}

TEST_F(WriteTest, SelectWithRowsIsRefused) {
    // The row is needed: refusal depends on the SELECT producing one, and an empty result is let
    // through.
    db_.execute("INSERT INTO t(v) VALUES(1)");
    auto caught =
        expect_sql_error<std::logic_error>([&] { (void)db_.execute("SELECT * FROM t"); }, 21);
    EXPECT_EQ(caught.what, "vesk::sql::write::execute() cannot be used for SELECT operations");
    EXPECT_EQ(caught.query, "SELECT * FROM t");
    // The one-shot insert gives the message of new_row::create(), so callers see that name even
    // though they called insert.
    caught = expect_sql_error<std::logic_error>([&] { (void)db_.insert("SELECT * FROM t"); }, 21);
    EXPECT_EQ(caught.what, "vesk::sql::new_row::create() cannot be used for SELECT operations");
}

// A refused SELECT must not stay part-way through its rows: that would hold its read on the table
// (and the file's shared lock) until the statement next runs.
TEST_F(WriteTest, RefusedSelectDoesNotStayPending) {
    db_.execute("INSERT INTO t(v) VALUES(1)");
    // Both statements are kept in variables so that they are still alive at the DROP. Destroying
    // them would end their reads anyway and the test would prove nothing.
    auto w = db_.write("SELECT * FROM t");
    auto n = db_.new_row("SELECT * FROM t");
    expect_sql_error<std::logic_error>([&] { (void)w.execute(); }, 21);
    expect_sql_error<std::logic_error>([&] { (void)n.create(); }, 21);
    // SQLite refuses to drop a table while a SELECT on the connection is part-way through, so this
    // succeeds only if both refused statements were reset.
    EXPECT_NO_THROW((void)db_.execute("DROP TABLE t"));
}

TEST_F(WriteTest, SelectWithoutRowsRunsAndReportsLastChanges) {
    EXPECT_EQ(db_.execute("INSERT INTO t(v) VALUES(1), (2)"), 2);
    // No value is above 5, so no row comes back and the call is not refused. A SELECT does not
    // alter SQLite's change count, which still holds the 2 from the INSERT.
    EXPECT_EQ(db_.execute("SELECT * FROM t WHERE v > 5"), 2);
}

TEST_F(WriteTest, ConstraintViolationIsLogicError) {
    // NULL is given for w explicitly, because leaving the column out would use its default of 0
    // and succeed.
    const auto caught = expect_sql_error<std::logic_error>(
        [&] { (void)db_.insert("INSERT INTO t(v, w) VALUES(1, NULL)"); }, SQLITE_CONSTRAINT);
    EXPECT_EQ(caught.what, "NOT NULL constraint failed: t.w");
    EXPECT_EQ(caught.query, "INSERT INTO t(v, w) VALUES(1, NULL)");
}

TEST_F(WriteTest, MismatchIsInvalidArgument) {
    // The id column is the integer primary key, which accepts only integers; the same text in v
    // would simply be stored.
    expect_sql_error<std::invalid_argument>(
        [&] { (void)db_.insert("INSERT INTO t(id) VALUES('not a number')"); }, SQLITE_MISMATCH);
}

TEST_F(WriteTest, OneShotStatementsAreUntrackedAndDropped) {
    EXPECT_EQ(db_.open_statement_count(), 0);
    (void)db_.execute("INSERT INTO t(v) VALUES(1)");
    (void)db_.insert("INSERT INTO t(v) VALUES(2)");
    // The statement fails while running, and the count checked next shows that it is dropped on
    // the error path too.
    EXPECT_THROW((void)db_.execute("INSERT INTO t(v, w) VALUES(1, NULL)"), std::logic_error);
    EXPECT_EQ(db_.open_statement_count(), 0);
    // Passing false keeps the statement out of the open count, but it still works: it deletes the
    // one row with v = 1, as the failed INSERT above stored nothing.
    auto untracked = db_.write("DELETE FROM t WHERE v = ?", false);
    EXPECT_EQ(db_.open_statement_count(), 0);
    EXPECT_EQ(untracked.execute(1), 1);
}

TEST_F(WriteTest, ClosedStatementFailsInsteadOfReachingSqlite) {
    auto w = db_.write("DELETE FROM t");
    auto n = db_.new_row("INSERT INTO t(v) VALUES(1)");
    // Closed by hand while the database stays open. The error raised afterwards still uses the
    // wording for a closed database, and each class puts its own name in it.
    w.close();
    n.close();
    w.close();  // twice is harmless
    EXPECT_EQ(expect_sql_error<std::logic_error>([&] { (void)w.execute(); }, 21).what,
              "Attempt to use vesk::sql::write after its database has been closed.");
    EXPECT_EQ(expect_sql_error<std::logic_error>([&] { (void)n.create(); }, 21).what,
              "Attempt to use vesk::sql::new_row after its database has been closed.");
    // Blank text prepares without an error but gives nothing to run, so the failure comes at
    // execute, as for a closed statement.
    auto empty = db_.write("   ");
    expect_sql_error<std::logic_error>([&] { (void)empty.execute(); }, 21);
}

}  // namespace
