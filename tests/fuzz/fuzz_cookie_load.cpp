// cookie_jar::load over any file content, with a fixed clock. What it loads is live, and saving
// the jar and loading that file again gives the same cookies (the comment URL aside, whose text
// form is not always read back identically, and a port set of only 0, which the file writes as
// the "no ports" marker). A visible cookie whose domain begins with "#" (read from a line that
// starts with a TAB) cannot be written: its line would read back as a comment or marker line.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.hpp"
#include "vesk/http/cookie_jar.hpp"

namespace {

constexpr std::int64_t fixed_now = 1'700'000'000;

// One scratch directory per fuzzing process for the loaded and the saved file; it goes with its
// files when the process ends normally (scripts/fuzz removes its TMPDIR after a crash too).
class scratch_dir {
  public:
    scratch_dir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                              "/fuzz_cookie_load.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        dir_ = pattern;
        loaded_ = dir_ + "/input.txt";
        saved_ = dir_ + "/saved.txt";
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    ~scratch_dir() {
        std::remove(loaded_.c_str());
        std::remove(saved_.c_str());
        rmdir(dir_.c_str());
    }

    [[nodiscard]] const std::string& loaded() const { return loaded_; }
    [[nodiscard]] const std::string& saved() const { return saved_; }

  private:
    std::string dir_;
    std::string loaded_;
    std::string saved_;
};

const scratch_dir& scratch() {
    static const scratch_dir dir;
    return dir;
}

void write_file(const std::string& name, std::string_view bytes) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    FUZZ_CHECK(std::fclose(file) == 0);
}

struct comparable {
    vesk::http::cookie_kind kind;
    std::int64_t expires;
    vesk::istring domain;
    vesk::istring name;
    std::string path;
    std::string value;
    bool secure;
    bool scriptable;
    std::string comment;
    vesk::http::cookie::port_set ports;
    bool operator==(const comparable&) const = default;
};

std::vector<comparable> contents(vesk::http::cookie_jar& jar) {
    std::vector<comparable> result;
    for (const vesk::http::cookie& c : jar) {
        vesk::http::cookie::port_set ports = c.ports();
        if (ports == vesk::http::cookie::port_set{0}) {
            ports.clear();
        }
        result.push_back({c.kind(), c.expires(), c.domain(), c.name(), c.path(), c.value(),
                          c.secure(), c.scriptable(), c.comment(), ports});
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::exact_input input(data, size);
    const std::string& loaded_name = scratch().loaded();
    const std::string& saved_name = scratch().saved();
    write_file(loaded_name, input.view());

    vesk::http::cookie_jar jar([] { return fixed_now; });
    FUZZ_CHECK(jar.load(loaded_name));
    const std::vector<comparable> first = contents(jar);
    for (const comparable& c : first) {
        FUZZ_CHECK(!c.value.empty());
        FUZZ_CHECK(c.expires == 0 || c.expires >= fixed_now);
    }
    static_cast<void>(jar.cookie_header(vesk::url("http://shop.example.com/dir/page")));

    std::remove(saved_name.c_str());
    FUZZ_CHECK(jar.save(saved_name, true));
    vesk::http::cookie_jar again([] { return fixed_now; });
    FUZZ_CHECK(again.load(saved_name));
    std::vector<comparable> written = first;
    std::erase_if(written, [](const comparable& c) {
        return c.scriptable && !c.domain.empty() && c.domain.front() == '#';
    });
    FUZZ_CHECK(contents(again) == written);
    return 0;
}
