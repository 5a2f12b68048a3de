#include "app/upload_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/app/working_directory.hpp"
#include "tests/support/temp_directory.hpp"
#include "vesk/sql/read.hpp"

namespace reelpost {
namespace {

const std::string create_table_text =
    "CREATE TABLE IF NOT EXISTS \"videos\"(\n  \"id\" INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  \"file\" TEXT NOT NULL,\n  \"size\" INTEGER NOT NULL,\n  \"md5\" TEXT NOT NULL\n);";

int user_version(vesk::sql::database& db) {
    vesk::sql::read r = db.read("PRAGMA user_version;");
    return r.select() ? r.column<int>(0) : -1;
}

// The stored CREATE statement; SQLite keeps it from "CREATE TABLE" on, without the IF NOT EXISTS.
std::string table_sql(vesk::sql::database& db) {
    vesk::sql::read r = db.read("SELECT sql FROM sqlite_master WHERE name='videos';");
    return r.select() ? r.column<std::string>(0) : std::string();
}

class UploadStoreTest : public ::testing::Test {
  protected:
    vesk::testing::temp_directory dir;
    testing::working_directory stay{std::filesystem::current_path()};
    std::string program = dir.file("reelpost");
};

TEST_F(UploadStoreTest, FirstOpenCreatesTheFileAndTheSchemaBesideTheProgram) {
    vesk::sql::database db = open_store(program);
    EXPECT_EQ(std::filesystem::current_path(), dir.path());
    EXPECT_TRUE(std::filesystem::exists(dir.file("reelpost.db")));
    EXPECT_EQ(user_version(db), 1);
    EXPECT_EQ(table_sql(db),
              "CREATE TABLE \"videos\"(\n  \"id\" INTEGER PRIMARY KEY AUTOINCREMENT,\n"
              "  \"file\" TEXT NOT NULL,\n  \"size\" INTEGER NOT NULL,\n"
              "  \"md5\" TEXT NOT NULL\n)");
    EXPECT_TRUE(list_uploads(db).empty());
    vesk::sql::read fk = db.read("PRAGMA foreign_keys;");
    ASSERT_TRUE(fk.select());
    EXPECT_EQ(fk.column<int>(0), 1);
}

TEST_F(UploadStoreTest, VersionOneRunsNoCreateStatement) {
    {
        vesk::sql::database db = open_store(program);
        db.execute("DROP TABLE \"videos\";");
    }
    vesk::sql::database db = open_store(program);
    EXPECT_EQ(user_version(db), 1);
    EXPECT_EQ(table_sql(db), "") << "the table was created again";
}

TEST_F(UploadStoreTest, VersionZeroKeepsAnExistingTableAndItsRows) {
    {
        vesk::sql::database old(dir.file("reelpost.db"), vesk::sql::open_mode::read_write_create);
        old.execute(create_table_text);
        old.execute(
            "INSERT INTO \"videos\"(\"file\", \"size\", \"md5\") VALUES('old.avi', 7, 'x');");
    }
    vesk::sql::database db = open_store(program);
    EXPECT_EQ(user_version(db), 1);
    const std::deque<pending_upload> rows = list_uploads(db);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].file, "old.avi");
}

TEST_F(UploadStoreTest, LaterVersionIsLeftAlone) {
    {
        vesk::sql::database later(dir.file("reelpost.db"), vesk::sql::open_mode::read_write_create);
        later.execute("PRAGMA user_version=2;");
    }
    vesk::sql::database db = open_store(program);
    EXPECT_EQ(user_version(db), 2);
    EXPECT_EQ(table_sql(db), "");
}

// Another run making the store at the same moment: it has read version 0 and holds the write lock
// while it creates the table. This run waits for it instead of failing as busy, then finds the
// schema made and makes nothing.
TEST_F(UploadStoreTest, AFirstRunBesideAnotherFirstRunWaitsForItsSchema) {
    vesk::sql::database other(dir.file("reelpost.db"), vesk::sql::open_mode::read_write_create);
    other.execute("BEGIN;");
    EXPECT_EQ(user_version(other), 0);
    other.execute(create_table_text);
    other.execute("PRAGMA user_version=1;");
    std::thread finish([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.execute("COMMIT;");
    });
    std::optional<vesk::sql::database> db;
    try {
        db.emplace(open_store(program));
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    finish.join();
    ASSERT_TRUE(db.has_value());
    EXPECT_EQ(user_version(*db), 1);
    EXPECT_TRUE(list_uploads(*db).empty());
    vesk::sql::read autocommit = db->read("SELECT count(*) FROM sqlite_master;");
    ASSERT_TRUE(autocommit.select());
    EXPECT_EQ(autocommit.column<int>(0), 2) << "the table and its AUTOINCREMENT sequence, once";
}

TEST_F(UploadStoreTest, RecordsRoundTrip) {
    vesk::sql::database db = open_store(program);
    const std::int64_t big = std::int64_t{5} << 30;  // above 4 GiB
    const std::int64_t first =
        add_upload(db, {99, "/videos/run one.avi", big, std::string(32, 'a')});
    const std::int64_t second =
        add_upload(db, {0, "/videos/caf\xC3\xA9.mp4", 1, std::string(32, 'b')});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);

    const std::unique_ptr<pending_upload> found = find_upload(db, first);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, first);
    EXPECT_EQ(found->file, "/videos/run one.avi");
    EXPECT_EQ(found->size, big);
    EXPECT_EQ(found->md5, std::string(32, 'a'));

    const std::deque<pending_upload> rows = list_uploads(db);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].id, second);
    EXPECT_EQ(rows[1].file, "/videos/caf\xC3\xA9.mp4");
    EXPECT_EQ(rows[1].size, 1);
    EXPECT_EQ(rows[1].md5, std::string(32, 'b'));
}

TEST_F(UploadStoreTest, FindsNothingForUnknownZeroOrNegativeIds) {
    vesk::sql::database db = open_store(program);
    (void)add_upload(db, {0, "f", 1, "m"});
    for (const std::int64_t id : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{2}}) {
        EXPECT_FALSE(find_upload(db, id)) << id;
    }
}

TEST_F(UploadStoreTest, IdsAreNeverReused) {
    vesk::sql::database db = open_store(program);
    (void)add_upload(db, {0, "a", 1, "m"});
    const std::int64_t last = add_upload(db, {0, "b", 1, "m"});
    remove_upload(db, last);
    EXPECT_FALSE(find_upload(db, last));
    EXPECT_EQ(add_upload(db, {0, "c", 1, "m"}), last + 1);
    remove_upload(db, 12345);  // no such record: no error
    EXPECT_EQ(list_uploads(db).size(), 2u);
}

TEST_F(UploadStoreTest, BareProgramNameKeepsTheWorkingDirectory) {
    testing::working_directory inside(dir.path());
    std::filesystem::create_directory(dir.file("elsewhere"));
    std::filesystem::current_path(dir.file("elsewhere"));
    vesk::sql::database db = open_store("reelpost");
    EXPECT_EQ(std::filesystem::current_path(), dir.file("elsewhere"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("elsewhere/reelpost.db")));
}

// The name SQLite is handed for the store, as SQLite reports it (PRAGMA database_list; its
// journal is that name and "-journal"), for program folders short and past the classic 260
// characters, which a name without the "\\?\" form could not pass on Windows.
TEST_F(UploadStoreTest, TheStoreIsOpenedByItsFullNameInTheFormThatHoldsAtAnyLength) {
    const bool windows = vesk::platform::native_path_style == vesk::platform::path_style::windows;
    const std::string separator = windows ? "\\" : "/";
    // About 70, 240 (the journal's name then passes 259), 290 and 440 characters. SQLite's POSIX
    // file layer takes full names up to 512 bytes; Wine ends a test process that has been in a
    // folder much deeper than 290 characters with exit code 1 (the e2e tests run the program in
    // a folder past 1,000).
    for (const int depth : windows ? std::vector<int>{0, 4, 5} : std::vector<int>{0, 4, 5, 8}) {
        std::string folder = dir.file("d" + std::to_string(depth));
        for (int i = 0; i <= depth; ++i) {
            if (i > 0) {
                folder += separator + std::string(49, static_cast<char>('f' + i % 20));
            }
            // Made one level at a time, in the form that holds past the classic limit.
            std::filesystem::create_directory(
                std::filesystem::u8path(windows ? "\\\\?\\" + folder : folder));
        }
        const std::string expected =
            (windows ? "\\\\?\\" : "") + folder + separator + "reelpost.db";
        vesk::sql::database db = open_store(folder + separator + "reelpost");
        EXPECT_GT(add_upload(db, {0, "clip.avi", 1, "m"}), 0) << folder.size() << " characters";
        vesk::sql::read names = db.read("PRAGMA database_list;");
        ASSERT_TRUE(names.select());
        EXPECT_EQ(names.column<std::string>(2), expected) << folder.size() << " characters";
        EXPECT_EQ(list_uploads(db).size(), 1u) << folder.size() << " characters";
    }
    // The folders go in the form that holds at their length, from outside them; the way back
    // also puts back what the drive's current folder is recorded as.
    ASSERT_TRUE(vesk::platform::change_directory(dir.path().string()));
    for (const int depth : {0, 4, 5, 20, 8}) {
        const std::string top = dir.file("d" + std::to_string(depth));
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::u8path(windows ? "\\\\?\\" + top : top),
                                    ignored);
    }
}

TEST_F(UploadStoreTest, MissingProgramDirectoryFails) {
    try {
        (void)open_store(dir.file("missing/reelpost"));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not enter directory containing Framewick Channel Manager.");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

TEST(ProgramDirectoryTest, CutsAtTheLastSeparator) {
    const struct {
        const char* path;
        path_style style;
        std::optional<std::string> directory;
    } cases[] = {
        {"reelpost", path_style::posix, std::nullopt},
        {"./reelpost", path_style::posix, "."},
        {"/opt/reelpost/bin/reelpost", path_style::posix, "/opt/reelpost/bin"},
        {"build//reelpost", path_style::posix, "build/"},
        {"/reelpost", path_style::posix, "/"},
        {"odd\\name/reelpost", path_style::posix, "odd\\name"},
        {"odd\\reelpost", path_style::posix, std::nullopt},
        {"reelpost.exe", path_style::windows, std::nullopt},
        {"C:reelpost.exe", path_style::windows, std::nullopt},
        {"C:\\Program Files\\reelpost.exe", path_style::windows, "C:\\Program Files"},
        {"C:\\tools/reelpost.exe", path_style::windows, "C:\\tools"},
        {"C:\\reelpost.exe", path_style::windows, "C:\\"},
        {"d:/reelpost.exe", path_style::windows, "d:/"},
        {"\\reelpost.exe", path_style::windows, "\\"},
        {"\\\\server\\share\\reelpost.exe", path_style::windows, "\\\\server\\share"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(program_directory(c.path, c.style), c.directory) << c.path;
    }
}

}  // namespace
}  // namespace reelpost
