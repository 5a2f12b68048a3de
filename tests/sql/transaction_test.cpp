// Transactions and savepoints, observed by the exact commands that reach SQLite (its trace
// hook) and by what ends up in the file.
#include "vesk/sql/transaction.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/sql/connection_spy.hpp"
#include "tests/sql/expect_sql_error.hpp"
#include "tests/support/temp_directory.hpp"
#include "vesk/sql/database.hpp"

namespace {

using vesk::sql::database;
using vesk::sql::open_mode;
using vesk::sql::testing::connection_spy;
using vesk::sql::testing::expect_sql_error;
using vesk::testing::temp_directory;
using commands = std::vector<std::string>;

// Expected when a handle is used after its transaction ended, whether it was ended directly, by an
// outer transaction or by closing the database.
const char* finalized = "Attempt to use transaction after its use has finalized.";

// Fixture that compares the commands recorded by the spy with exact lists. A test sets up its
// state, calls seen() to discard what that produced, acts, and calls seen() again, so a statement
// added between the two looks changes the expected list.
class TransactionTest : public ::testing::Test {
  protected:
    // Clearing drops the CREATE TABLE, so the first seen() in a test starts with that test's own
    // commands.
    TransactionTest() {
        db_->execute("CREATE TABLE t(v INTEGER)");
        spy_.clear();
    }

    // Values in the file as another connection sees them.
    std::string committed() {
        // A second connection does not see uncommitted changes, so this shows what really reached
        // the file. It does not touch db_ and therefore also works after db_ has been reset.
        database other(path_, open_mode::read_only);
        return values(other);
    }

    // Reads through the test's own connection and so includes its uncommitted changes. It needs
    // db_ to hold a database, and its SELECT lands in the spy's record.
    std::string values() { return values(*db_); }

    static std::string values(database& db) {
        // The inner query sorts, so the order of insertion does not matter. With no rows
        // group_concat gives NULL, which reads as an empty string.
        auto r = db.read("SELECT group_concat(v, ',') FROM (SELECT v FROM t ORDER BY v)");
        EXPECT_TRUE(r.select());
        return r.column<std::string>(0);
    }

    // The commands since the last look.
    commands seen() {
        // Copied before clearing, so two calls in a row never return the same command twice.
        commands result = spy_.commands();
        spy_.clear();
        return result;
    }

    // Recorded as the text "INSERT INTO t VALUES(?)", with the placeholder and not the value.
    void insert(int v) { (void)db_->execute("INSERT INTO t VALUES(?)", v); }

    // The order of these members matters: path_ is made from dir_, and db_ opens path_ with the
    // spy already in place. In reverse, the database goes first, then the spy, then the directory.
    temp_directory dir_;
    std::string path_ = dir_.file("transactions.db");
    connection_spy spy_;
    // Optional so that a test can close the database with reset() while its transaction handles
    // are still alive.
    std::optional<database> db_{std::in_place, path_, open_mode::read_write_create};
};

TEST_F(TransactionTest, NestingUsesNumberedSavepoints) {
    auto a = db_->transaction();
    auto b = db_->transaction();
    auto c = db_->transaction();
    // The outermost transaction is a real BEGIN; deeper ones are savepoints numbered by their
    // depth, so the third handle gets VESK_2.
    EXPECT_EQ(seen(), (commands{"BEGIN;", "SAVEPOINT VESK_1;", "SAVEPOINT VESK_2;"}));
    EXPECT_TRUE(a.active() && b.active() && c.active());
}

TEST_F(TransactionTest, CommittingTheOutermostEndsTheInnerOnes) {
    auto a = db_->transaction();
    auto b = db_->transaction();
    auto c = db_->transaction();
    insert(1);
    seen();
    a.commit();
    // COMMIT ends open savepoints too, so no RELEASE is sent; the wrapper marks the inner handles
    // finished itself.
    EXPECT_EQ(seen(), commands{"COMMIT;"});
    EXPECT_FALSE(a.active());
    EXPECT_FALSE(b.active());
    EXPECT_FALSE(c.active());
    EXPECT_EQ(committed(), "1");
    // The outer handle that was committed and the two it took down must fail alike.
    for (auto* t : {&a, &b, &c}) {
        const auto caught = expect_sql_error<std::logic_error>([&] { t->commit(); }, 21);
        EXPECT_EQ(caught.what, finalized);
        EXPECT_EQ(caught.query, "");
    }
    expect_sql_error<std::logic_error>([&] { b.rollback(); }, 21);
    expect_sql_error<std::logic_error>([&] { b.commit_and_continue(); }, 21);
    expect_sql_error<std::logic_error>([&] { b.rollback_and_continue(); }, 21);
    seen();
    // Released after being finalized: nothing runs.
    { auto gone = std::move(c); }
    EXPECT_EQ(seen(), commands{});
}

TEST_F(TransactionTest, RollbackOfASavepointReleasesIt) {
    auto a = db_->transaction();
    insert(1);
    auto b = db_->transaction();
    insert(2);
    auto c = db_->transaction();
    insert(3);
    seen();
    // ROLLBACK TO undoes the changes made since the savepoint but leaves it open. The 3 is gone, 1
    // and 2 remain, and c can go on at the same level.
    c.rollback_and_continue();
    EXPECT_EQ(seen(), commands{"ROLLBACK TO VESK_2;"});
    EXPECT_TRUE(c.active());
    EXPECT_EQ(values(), "1,2");
    insert(4);
    seen();
    c.rollback();
    // Since ROLLBACK TO keeps the savepoint, a final rollback needs the RELEASE as well; without
    // it the level would stay occupied.
    EXPECT_EQ(seen(), (commands{"ROLLBACK TO VESK_2;", "RELEASE VESK_2;"}));
    EXPECT_FALSE(c.active());
    EXPECT_TRUE(b.active());
    // The level is free again.
    auto d = db_->transaction();
    EXPECT_EQ(seen(), commands{"SAVEPOINT VESK_2;"});
    // Releasing VESK_1 also ends the savepoint nested in it, so d finishes without a command of
    // its own.
    b.commit();
    EXPECT_EQ(seen(), commands{"RELEASE VESK_1;"});
    EXPECT_FALSE(d.active());
    a.commit();
    EXPECT_EQ(committed(), "1,2");
}

TEST_F(TransactionTest, ContinueFormsStayActiveAtTheirLevel) {
    auto a = db_->transaction();
    auto b = db_->transaction();
    auto c = db_->transaction();
    seen();
    // The savepoint is released and opened again under the same name. That ends c, which was
    // nested in the old one, while b stays usable at level 1.
    b.commit_and_continue();
    EXPECT_EQ(seen(), (commands{"RELEASE VESK_1;", "SAVEPOINT VESK_1;"}));
    EXPECT_TRUE(b.active());
    EXPECT_FALSE(c.active());
    insert(1);
    a.commit_and_continue();
    // The INSERT is listed because nothing cleared the record after insert(1).
    EXPECT_EQ(seen(), (commands{"INSERT INTO t VALUES(?)", "COMMIT;", "BEGIN;"}));
    EXPECT_TRUE(a.active());
    EXPECT_FALSE(b.active());
    EXPECT_EQ(committed(), "1");
    seen();
    auto e = db_->transaction();
    EXPECT_EQ(seen(), commands{"SAVEPOINT VESK_1;"});
    insert(2);
    seen();
    // Undoes only the 2: the 1 was made permanent by the earlier commit_and_continue, and e ends
    // with the transaction it was nested in.
    a.rollback_and_continue();
    EXPECT_EQ(seen(), (commands{"ROLLBACK;", "BEGIN;"}));
    EXPECT_TRUE(a.active());
    EXPECT_FALSE(e.active());
    EXPECT_EQ(values(), "1");
}

// The walk-through: A, B, C begin; B commits; D begins at level 1; A rolls back.
TEST_F(TransactionTest, StackFollowsTheLevels) {
    auto a = db_->transaction();
    auto b = db_->transaction();
    auto c = db_->transaction();
    b.commit();
    auto d = db_->transaction();
    a.rollback();
    // When b commits, c at level 2 ends with it, so d takes level 1 again and reuses the name
    // VESK_1. The last ROLLBACK covers d without a separate command.
    EXPECT_EQ(seen(), (commands{"BEGIN;", "SAVEPOINT VESK_1;", "SAVEPOINT VESK_2;",
                                "RELEASE VESK_1;", "SAVEPOINT VESK_1;", "ROLLBACK;"}));
    EXPECT_FALSE(c.active());
    EXPECT_FALSE(d.active());
    // Nothing left open: the next one is outermost again.
    auto next = db_->transaction();
    EXPECT_EQ(seen(), commands{"BEGIN;"});
}

TEST_F(TransactionTest, ReleasingAnActiveTransactionRollsItBack) {
    {
        auto a = db_->transaction();
        insert(1);
        {
            auto b = db_->transaction();
            insert(2);
            seen();
        }
        // Leaving the inner block destroyed b while it was active, which undoes the 2 but keeps
        // the 1 inserted under a.
        EXPECT_EQ(seen(), (commands{"ROLLBACK TO VESK_1;", "RELEASE VESK_1;"}));
        EXPECT_EQ(values(), "1");
        // Discards the SELECT that values() just ran, so that only the release of a shows up next.
        seen();
    }
    EXPECT_EQ(seen(), commands{"ROLLBACK;"});
    EXPECT_EQ(committed(), "");
}

TEST_F(TransactionTest, CopiesShareTheTransaction) {
    auto a = db_->transaction();
    auto copy = a;
    insert(1);
    // Both handles stand for one transaction, so committing through the copy finishes a too.
    copy.commit();
    EXPECT_FALSE(a.active());
    EXPECT_EQ(committed(), "1");
}

TEST_F(TransactionTest, ReleaseAfterSqliteEndedTheTransactionDoesNotThrow) {
    // The handles are destroyed inside these braces, b before a, so an error escaping from their
    // release would be seen by the check.
    EXPECT_NO_THROW({
        auto a = db_->transaction();
        auto b = db_->transaction();
        insert(1);
        // Ended behind the wrapper's back.
        (void)db_->execute("ROLLBACK");
    });
    // The wrapper has forgotten both: the next begin is outermost again.
    seen();
    auto next = db_->transaction();
    EXPECT_EQ(seen(), commands{"BEGIN;"});
}

TEST_F(TransactionTest, ExplicitRollbackAfterSqliteEndedItRaisesAndStaysActive) {
    auto a = db_->transaction();
    (void)db_->execute("COMMIT");
    // Unlike a release, an explicit rollback passes on SQLite's error, and a failed one does not
    // finish the handle.
    const auto caught = expect_sql_error<std::domain_error>([&] { a.rollback(); }, SQLITE_ERROR);
    EXPECT_EQ(caught.what, "cannot rollback - no transaction is active");
    EXPECT_EQ(caught.query, "");
    EXPECT_TRUE(a.active());
}

TEST_F(TransactionTest, FailedBeginLeavesNothing) {
    (void)db_->execute("BEGIN");
    // The BEGIN above was run as plain SQL, so the wrapper counts no open level and sends a BEGIN
    // of its own, which SQLite refuses.
    const auto caught =
        expect_sql_error<std::domain_error>([&] { (void)db_->transaction(); }, SQLITE_ERROR);
    EXPECT_EQ(caught.what, "cannot start a transaction within a transaction");
    EXPECT_EQ(caught.query, "");
    (void)db_->execute("COMMIT");
    seen();
    auto a = db_->transaction();
    // BEGIN and not SAVEPOINT VESK_1: the failed attempt left no level behind.
    EXPECT_EQ(seen(), commands{"BEGIN;"});
}

TEST_F(TransactionTest, FailedCommitKeepsTheTransactionActive) {
    (void)db_->execute("PRAGMA foreign_keys = ON");
    (void)db_->execute("CREATE TABLE parent(id INTEGER PRIMARY KEY)");
    (void)db_->execute(
        "CREATE TABLE child(p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
    auto a = db_->transaction();
    (void)db_->execute("INSERT INTO child VALUES(42)");
    // The constraint is deferred, so inserting 42 without a parent row succeeds and the violation
    // surfaces at COMMIT. SQLite then keeps the transaction open, which is why the handle must
    // stay active and can still be rolled back.
    expect_sql_error<std::logic_error>([&] { a.commit(); }, SQLITE_CONSTRAINT);
    EXPECT_TRUE(a.active());
    seen();
    a.rollback();
    EXPECT_EQ(seen(), commands{"ROLLBACK;"});
}

TEST_F(TransactionTest, ClosingTheDatabaseRollsBack) {
    auto a = db_->transaction();
    auto b = db_->transaction();
    insert(1);
    seen();
    db_.reset();
    // One ROLLBACK covers both levels; no savepoint commands are sent on closing.
    EXPECT_EQ(seen(), commands{"ROLLBACK;"});
    EXPECT_FALSE(a.active());
    EXPECT_FALSE(b.active());
    EXPECT_EQ(expect_sql_error<std::logic_error>([&] { a.commit(); }, 21).what, finalized);
    EXPECT_EQ(committed(), "");
}

TEST_F(TransactionTest, ClosingWithAFailingRollbackDoesNotThrow) {
    auto a = db_->transaction();
    (void)db_->execute("ROLLBACK");
    // The transaction is already over in SQLite while a still counts as active. Closing must
    // neither throw nor leave the handle active.
    EXPECT_NO_THROW(db_.reset());
    EXPECT_FALSE(a.active());
}

}  // namespace
