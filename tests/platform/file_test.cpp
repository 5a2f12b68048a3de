#include "vesk/platform/file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "tests/support/temp_directory.hpp"

namespace {

#if defined(_WIN32)
// Windows files take their folder's access rules: no mode bits to check.
constexpr bool has_mode_bits = false;
#else
constexpr bool has_mode_bits = true;
#endif

mode_t permissions(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Sets the process umask for one test: with 0 a plain fopen would create 0666 files.
class scoped_umask {
  public:
    explicit scoped_umask(mode_t mask) : previous_(umask(mask)) {}
    ~scoped_umask() { umask(previous_); }
    scoped_umask(const scoped_umask&) = delete;
    scoped_umask& operator=(const scoped_umask&) = delete;

  private:
    mode_t previous_;
};

TEST(OpenPrivateFileTest, CreatesOwnerOnlyFiles) {
    const vesk::testing::temp_directory dir;
    const scoped_umask open_umask(0);
    for (const char* mode : {"w", "wb", "a", "ab", "w+b", "a+"}) {
        const std::string path = dir.file(std::string("new-") + (mode[1] == '+' ? "u" : "") +
                                          mode[0] + (mode[1] == 'b' ? "b" : ""));
        {
            const vesk::platform::file_handle f = vesk::platform::open_private_file(path, mode);
            ASSERT_TRUE(f) << mode;
            EXPECT_GE(std::fputs("x", f.get()), 0);
        }
        if (has_mode_bits) {
            EXPECT_EQ(permissions(path), 0600u) << mode;
        }
        EXPECT_EQ(contents(path), "x") << mode;
    }
}

TEST(OpenPrivateFileTest, ExistingFilesKeepTheirModeAndContents) {
    const vesk::testing::temp_directory dir;
    const std::string path = dir.file("cookies.txt");
    std::ofstream(path, std::ios::binary) << "first\n";
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    {
        const auto f = vesk::platform::open_private_file(path, "ab");
        ASSERT_TRUE(f);
        std::fputs("second\n", f.get());
    }
    if (has_mode_bits) {
        EXPECT_EQ(permissions(path), 0644u);
    }
    EXPECT_EQ(contents(path), "first\nsecond\n");
    {
        const auto f = vesk::platform::open_private_file(path, "r+b");
        ASSERT_TRUE(f);
        std::fputs("F", f.get());
    }
    EXPECT_EQ(contents(path), "First\nsecond\n");
    {
        const auto f = vesk::platform::open_private_file(path, "rb");
        ASSERT_TRUE(f);
        char buffer[6] = {};
        EXPECT_EQ(std::fread(buffer, 1, 5, f.get()), 5u);
        EXPECT_STREQ(buffer, "First");
        // Read-only: whether the C library refuses the write at once or drops it later, it
        // never reaches the file.
        std::fputs("no", f.get());
    }
    EXPECT_EQ(contents(path), "First\nsecond\n");
    {
        const auto f = vesk::platform::open_private_file(path, "w");
        ASSERT_TRUE(f);
    }
    if (has_mode_bits) {
        EXPECT_EQ(permissions(path), 0644u);
    }
    EXPECT_EQ(contents(path), "");
}

using open_function = vesk::platform::file_handle (*)(const std::string&, const char*);

const struct {
    const char* name;
    open_function open;
} open_functions[] = {{"open_file", vesk::platform::open_file},
                      {"open_private_file", vesk::platform::open_private_file}};

TEST(OpenFileTest, ModesOutsideTheCRuleAreRefusedAndCreateNothing) {
    // Each C library takes modes of its own ("wz" creates a file with msvcrt): both platforms
    // refuse the same ones.
    const vesk::testing::temp_directory dir;
    const std::string path = dir.file("bad");
    for (const auto& function : open_functions) {
        for (const char* mode : {"", "q", "wz", "rt", "rx", "ax", "r++", "rbb", "wxx", "b", "+w"}) {
            errno = 0;
            EXPECT_FALSE(function.open(path, mode)) << function.name << " \"" << mode << '"';
            EXPECT_EQ(errno, EINVAL) << function.name << " \"" << mode << '"';
        }
        errno = 0;
        EXPECT_FALSE(function.open(path, nullptr)) << function.name;
        EXPECT_EQ(errno, EINVAL) << function.name;
        EXPECT_FALSE(std::ifstream(path).is_open()) << function.name;  // nothing created
    }
}

TEST(OpenFileTest, ModeLettersComeInAnyOrder) {
    const vesk::testing::temp_directory dir;
    for (const auto& function : open_functions) {
        const std::string path = dir.file(std::string("new-") + function.name);
        for (const char* mode : {"wbx", "rb+", "r+b", "ab+", "w+e"}) {
            EXPECT_TRUE(function.open(path, mode)) << function.name << " \"" << mode << '"';
        }
        errno = 0;
        EXPECT_FALSE(function.open(path, "wx")) << function.name;  // exists by now
        EXPECT_EQ(errno, EEXIST) << function.name;
    }
}

TEST(OpenFileTest, TextModeWritesThePlatformsLineEnds) {
#if defined(_WIN32)
    const std::string on_disk = "a\r\nb\r\n";
#else
    const std::string on_disk = "a\nb\n";
#endif
    const vesk::testing::temp_directory dir;
    const std::string path = dir.file("text");
    for (const auto& function : open_functions) {
        {
            const auto f = function.open(path, "w");
            ASSERT_TRUE(f) << function.name;
            std::fputs("a\nb\n", f.get());
        }
        EXPECT_EQ(contents(path), on_disk) << function.name;
        const auto f = function.open(path, "r");
        ASSERT_TRUE(f) << function.name;
        char buffer[8] = {};
        EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f.get()), 4u) << function.name;
        EXPECT_STREQ(buffer, "a\nb\n") << function.name;
    }
}

TEST(OpenFileTest, MissingFileReportsENOENT) {
    const vesk::testing::temp_directory dir;
    for (const auto& function : open_functions) {
        errno = 0;
        EXPECT_FALSE(function.open(dir.file("missing"), "r")) << function.name;
        EXPECT_EQ(errno, ENOENT) << function.name;
    }
}

TEST(OpenFileTest, OpensAndReportsFailure) {
    const vesk::testing::temp_directory dir;
    {
        const auto f = vesk::platform::open_file(dir.file("plain"), "wb");
        ASSERT_TRUE(f);
        std::fputs("abc", f.get());
    }
    EXPECT_EQ(contents(dir.file("plain")), "abc");
    errno = 0;
    EXPECT_FALSE(vesk::platform::open_file(dir.file("none/plain"), "rb"));
    EXPECT_EQ(errno, ENOENT);
}

TEST(FilePositionTest, SeekAndTellBeyondFourGiB) {
    const vesk::testing::temp_directory dir;
    const std::string path = dir.file("sparse.bin");
    const auto f = vesk::platform::open_file(path, "w+b");
    ASSERT_TRUE(f);
    constexpr std::int64_t far = (std::int64_t{5} << 30) + 3;  // 5 GiB and a bit
    ASSERT_TRUE(vesk::platform::seek_file(f.get(), far, SEEK_SET));
    EXPECT_EQ(vesk::platform::tell_file(f.get()), far);
    if (std::fputc('Z', f.get()) == EOF || std::fflush(f.get()) != 0) {
        GTEST_SKIP() << "the temporary file system holds no file this large";
    }
    EXPECT_EQ(vesk::platform::tell_file(f.get()), far + 1);

    ASSERT_TRUE(vesk::platform::seek_file(f.get(), -1, SEEK_END));
    EXPECT_EQ(vesk::platform::tell_file(f.get()), far);
    EXPECT_EQ(std::fgetc(f.get()), 'Z');
    ASSERT_TRUE(vesk::platform::seek_file(f.get(), -2, SEEK_CUR));
    EXPECT_EQ(vesk::platform::tell_file(f.get()), far - 1);
    EXPECT_EQ(std::fgetc(f.get()), 0);  // the hole reads as zero

    EXPECT_FALSE(vesk::platform::seek_file(f.get(), -1, SEEK_SET));

    // Cut to just above 4 GiB: the size must not wrap at 32 bits.
    constexpr std::uint64_t cut = (std::uint64_t{1} << 32) + 10;
    ASSERT_TRUE(vesk::platform::truncate_file(f.get(), cut));
    ASSERT_TRUE(vesk::platform::seek_file(f.get(), 0, SEEK_END));
    EXPECT_EQ(vesk::platform::tell_file(f.get()), static_cast<std::int64_t>(cut));
}

TEST(FilePositionTest, TruncateWritesBufferedBytesFirst) {
    const vesk::testing::temp_directory dir;
    const std::string path = dir.file("log");
    const auto f = vesk::platform::open_file(path, "wb");
    ASSERT_TRUE(f);
    std::fputs("abcdef", f.get());  // still in the stream's buffer
    ASSERT_TRUE(vesk::platform::truncate_file(f.get(), 2));
    EXPECT_EQ(contents(path), "ab");
    // Growing fills with zero bytes.
    ASSERT_TRUE(vesk::platform::truncate_file(f.get(), 4));
    EXPECT_EQ(contents(path), std::string("ab\0\0", 4));
}

TEST(FilePositionTest, TruncateRefusesASizeBeyondTheOffsetRange) {
    const vesk::testing::temp_directory dir;
    const auto f = vesk::platform::open_file(dir.file("x"), "wb");
    ASSERT_TRUE(f);
    errno = 0;
    EXPECT_FALSE(vesk::platform::truncate_file(f.get(), ~std::uint64_t{0}));
    EXPECT_EQ(errno, EFBIG);
}

}  // namespace
