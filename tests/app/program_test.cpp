#include "app/program.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "app/upload_store.hpp"
#include "temp_directory.hpp"
#include "test_console.hpp"

namespace reelpost {
namespace {

const std::string banner = "Framewick Channel Manager v1.5\n\n";

TEST(Program, ChoosesTheModeByTheArguments) {
    using args = std::vector<std::string>;
    const struct {
        args arguments;
        program_mode mode;
    } cases[] = {
        {{}, program_mode::usage},
        {{"--list"}, program_mode::list},
        {{"--LIST"}, program_mode::usage},
        {{"--help"}, program_mode::usage},
        {{"--list", "x"}, program_mode::usage},
        {{"--continue", "7"}, program_mode::continue_upload},
        {{"--continue"}, program_mode::usage},
        {{"-continue", "7"}, program_mode::usage},
        {{"v.avi", "title", "tags"}, program_mode::new_upload},
        {{"--list", "title", "tags"}, program_mode::new_upload},
        {{"--continue", "7", "tags"}, program_mode::new_upload},
        {{"a", "b", "c", "d"}, program_mode::usage},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_mode(c.arguments), c.mode) << c.arguments.size();
    }
}

class ProgramTest : public ::testing::Test {
  protected:
    int run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), dir.file("reelpost"));
        return run_program(arguments, console.printer());
    }

    testing::temp_directory dir;
    testing::working_directory stay{std::filesystem::current_path()};
    testing::test_console console;
};

TEST_F(ProgramTest, UsageTextAndExitCodeTwoCreateNothing) {
    EXPECT_EQ(run({"--help"}), 2);
    EXPECT_EQ(console.text(), banner +
                                  "Usage:\n"
                                  "  reelpost <video> <title> <tags>\n"
                                  "  reelpost <video> <title> <tags> < <description file>\n"
                                  "  reelpost --continue <continuation id>\n"
                                  "  reelpost --list\n"
                                  "\n"
                                  "Tags: Use a comma seperated list.\n"
                                  "\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(ProgramTest, ListOfAnEmptyStoreCreatesIt) {
    EXPECT_EQ(run({"--list"}), 0);
    EXPECT_EQ(console.text(), banner + "Continuation ID     File     Size     MD5\n\n");
    EXPECT_TRUE(std::filesystem::exists(dir.file("reelpost.db")));
}

TEST_F(ProgramTest, ListPrintsTheRecordsUnpadded) {
    {
        vesk::sql::database db = open_store(dir.file("reelpost"));
        (void)db.insert(
            "INSERT INTO videos(file, size, md5) VALUES('/v/a b.avi', 5368709120, 'abc');");
        (void)db.insert("INSERT INTO videos(file, size, md5) VALUES('/v/c.avi', 1, 'def');");
    }
    EXPECT_EQ(run({"--list"}), 0);
    EXPECT_EQ(console.text(), banner +
                                  "Continuation ID     File     Size     MD5\n"
                                  "1 /v/a b.avi 5368709120 abc\n"
                                  "2 /v/c.avi 1 def\n\n");
}

TEST_F(ProgramTest, BadTitleOrTagsFailBeforeAnythingElse) {
    EXPECT_EQ(run({"v.avi", std::string(101, 't'), "ab"}), 1);
    EXPECT_EQ(console.text(),
              banner + "\nRuntime error: Title exceeds 100 characters, or contains < or >\n");
    console.clear();
    EXPECT_EQ(run({"v.avi", "title", "a,bc"}), 1);
    EXPECT_EQ(console.text(),
              banner +
                  "\nRuntime error: Tags exceeds 500 characters, or contains < or >, or "
                  "one tag is not between 2 and 30 characters in length\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(ProgramTest, ContinueNeedsCredentials) {
    EXPECT_EQ(run({"--continue", "1"}), 1);
    EXPECT_EQ(console.text(), banner + "\nRuntime error: Error opening credentials.txt: " +
                                  std::strerror(ENOENT) + "\n");
}

TEST_F(ProgramTest, ContinueOfAnUnknownIdFails) {
    dir.write("credentials.txt", "u\np\n");
    setenv("REELPOST_UPLOAD_URL", "https://upload.example/secure/upload.exe", 1);
    for (const char* id : {"abc", "0", "-3", "12x"}) {
        console.clear();
        EXPECT_EQ(run({"--continue", id}), 1) << id;
        EXPECT_EQ(console.text(), banner + "\nRuntime error: Continuation ID not found.\n") << id;
    }
    unsetenv("REELPOST_UPLOAD_URL");
}

TEST_F(ProgramTest, ContinueOfAChangedFileFailsAndKeepsTheRecord) {
    dir.write("credentials.txt", "u\np\n");
    const std::string video = dir.write("v.avi", "abc");
    {
        vesk::sql::database db = open_store(dir.file("reelpost"));
        for (int i = 0; i < 12; ++i) {
            (void)add_upload(db, {0, video, 3, "900150983cd24fb0d6963f7d28e17f72"});
        }
    }
    dir.write("v.avi", "abd");
    setenv("REELPOST_UPLOAD_URL", "https://upload.example/secure/upload.exe", 1);
    EXPECT_EQ(run({"--continue", "12x"}), 1);
    unsetenv("REELPOST_UPLOAD_URL");
    const std::string line = "\r 3/3 [*************************] 100% 0 B/s";
    EXPECT_EQ(console.text(), banner + "File: " + video + "\n" + line + line + "\r" +
                                  std::string(79, ' ') + "\r\x1b[2K\r    \r" +
                                  "\nRuntime error: File contents have changed.\n");
    vesk::sql::database db = open_store(dir.file("reelpost"));
    EXPECT_TRUE(find_upload(db, 12));
}

TEST_F(ProgramTest, SqlFailuresAreReportedWithTheirQuery) {
    {
        vesk::sql::database db = open_store(dir.file("reelpost"));
        db.execute("DROP TABLE videos;");
    }
    EXPECT_EQ(run({"--list"}), 1);
    EXPECT_EQ(console.text(), banner +
                                  "\nRuntime error: no such table: videos\nIn query: \n"
                                  "SELECT \"id\", \"file\", \"size\", \"md5\" FROM \"videos\";\n");
}

}  // namespace
}  // namespace reelpost
