// Uses each library it links through its public headers only, and says what differs.
#include <cstdint>
#include <cstdio>
#include <string>

#include "vesk/hash/crc.hpp"
#include "vesk/sql/database.hpp"
#include "vesk/sql/exception.hpp"
#include "vesk/text/parse_integer.hpp"
#include "vesk/text/utf8.hpp"
#include "vesk/url/url.hpp"

namespace {

// Failed checks are counted instead of ending the run, so one run can report several; main turns
// the count into the exit code.
int failures = 0;

void expect(bool held, const char* what) {
    if (!held) {
        std::printf("consumer: %s does not hold\n", what);
        ++failures;
    }
}

}  // namespace

int main() {
    // The check value of CRC-32, and one long enough for the folding path.
    expect(vesk::crc32::compute("123456789", 9) == 0xCBF43926u, "crc32 of 123456789");
    const std::string long_text(4096, 'x');
    vesk::crc32 running;
    // The split makes the running state carry over between calls: 100 bytes, then the other 3996,
    // must give the value of one pass over 4096.
    running.append(long_text.data(), 100);
    running.append(long_text.data() + 100, long_text.size() - 100);
    expect(running.value() == vesk::crc32::compute(long_text.data(), long_text.size()),
           "crc32 in two pieces");

    try {
        vesk::sql::database db(":memory:", vesk::sql::open_mode::read_write_create);
        db.execute("CREATE TABLE item(id INTEGER PRIMARY KEY, name TEXT)");
        auto outer = db.transaction();
        db.insert("INSERT INTO item(name) VALUES(?)", std::string("kept"));
        {
            // Opened while outer is still active, so its rollback undoes only the "dropped" insert
            // and leaves "kept" for outer to commit.
            auto savepoint = db.transaction();
            db.insert("INSERT INTO item(name) VALUES(?)", std::string("dropped"));
            savepoint.rollback();
        }
        outer.commit();
        // The count is what proves the rollback: MAX(name) would be "kept" even with both rows
        // present, as it sorts after "dropped".
        auto rows = db.read("SELECT COUNT(*), MAX(name), CRC32('123456789') FROM item");
        expect(rows.select(), "a row from the count");
        expect(rows.column<int>(0) == 1, "one row after the rolled-back savepoint");
        expect(rows.column<std::string>(1) == "kept", "the kept row");
        // A 32-bit checksum comes back as the signed integer of the same bits.
        expect(static_cast<std::uint32_t>(rows.column<int>(2)) == 0xCBF43926u,
               "the CRC32 SQL function");
        rows.close();
        try {
            db.execute("SELECT * FROM missing");
            // Reached only when execute did not throw, so it records a failure outright.
            expect(false, "a query of a missing table failing");
        } catch (const vesk::sql::exception& e) {
            expect(e.code() == 1, "SQLITE_ERROR for a missing table");
        }
    } catch (const std::exception& e) {
        // An exception from the SQL steps skips the rest of them but counts as one failure; the
        // URL and text checks below still run.
        std::printf("consumer: the SQL layer failed: %s\n", e.what());
        ++failures;
    }

    vesk::url page("http://example.com/a/b/c?x=1");
    // The base folder is /a/b/, ".." climbs to /a/, and the reference's own query replaces x=1.
    page.navigate("../d?y=2");
    expect(page.to_string() == "http://example.com/a/d?y=2", "a relative reference resolved");

    std::size_t end = 0;
    expect(vesk::parse_integer<int>(std::string_view("42 rest"), &end) == 42 && end == 2,
           "parse_integer");
    // 0xC3 opens a two-byte sequence, so alone it is cut short.
    expect(vesk::is_utf8("gr\xc3\xbc\xc3\x9f") && !vesk::is_utf8("\xc3"), "is_utf8");

    if (failures == 0) {
        std::printf("consumer: ok\n");
    }
    return failures == 0 ? 0 : 1;
}
