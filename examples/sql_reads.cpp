// Typed SQL reads with vesk::sql: a table filled in one transaction, a savepoint inside it rolled
// back, rows read back by column index and by name, the built-in CRC32 SQL function beside the
// library's own crc32, and a refused insert caught as the dual-typed exception it raises.
//
//   sql_reads DATABASE_FILE      (the file is created, or emptied first when it exists)
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

#include "vesk/hash/crc.hpp"
#include "vesk/sql/database.hpp"
#include "vesk/sql/exception.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: sql_reads DATABASE_FILE\n";
        return 2;
    }
    std::remove(argv[1]);
    vesk::sql::database db(argv[1], vesk::sql::open_mode::read_write_create);
    db.execute("CREATE TABLE videos (id INTEGER PRIMARY KEY, title TEXT NOT NULL, bytes INTEGER)");

    vesk::sql::transaction outer = db.transaction();  // BEGIN
    db.insert("INSERT INTO videos (title, bytes) VALUES (?, ?)", "Harbour at dawn", 734003200LL);
    db.insert("INSERT INTO videos (title, bytes) VALUES (?, ?)", "123456789", 9LL);
    {
        // A transaction begun inside another is a savepoint: rolling it back undoes only the
        // insert made since.
        vesk::sql::transaction inner = db.transaction();
        db.insert("INSERT INTO videos (title, bytes) VALUES (?, ?)", "Draft", 1LL);
        inner.rollback();
    }
    outer.commit();

    // Columns are read as the type asked for; CRC32 checksums the text form of its argument and
    // returns the 32 bits as a signed integer.
    vesk::sql::read rows = db.read(
        "SELECT id, title, bytes, CRC32(title) AS crc FROM videos "
        "WHERE bytes >= ? ORDER BY id");
    for (bool row = rows.select(0); row; row = rows.row_advance()) {
        const auto title = rows.column<std::string>(1);
        const auto crc = static_cast<std::uint32_t>(rows.column<int>("crc"));
        std::printf("%lld  %-16s %10lld bytes  CRC32 %08x (library: %08x)\n",
                    rows.column<long long>(0), title.c_str(), rows.column<long long>("bytes"), crc,
                    vesk::crc32::compute(title.data(), title.size()));
    }

    // A failure raises an exception that is both a standard one (here std::logic_error, for a
    // constraint) and a vesk::sql::exception with SQLite's code and the statement's text.
    try {
        db.execute("INSERT INTO videos (title) VALUES (NULL)");
    } catch (const std::logic_error& e) {
        const auto& sql_error = dynamic_cast<const vesk::sql::exception&>(e);
        std::printf("refused (code %d): %s\n  in: %s\n", sql_error.code(), e.what(),
                    sql_error.query().c_str());
    }
    return 0;
}
