// SQL benchmark: vesk::sql beside the SQLite C interface and SQLiteCpp on the same work, in one
// run. Each round inserts 1,000,000 rows (text, integer, real) in one transaction into a new
// database file, then reads them all back with typed column access; each variant runs in a
// process of its own (this program started again with the variant's name), so that each peak
// resident memory is its own. Rounds alternate the variants (A B C A B C); the medians, the
// ratios to the C interface (goal: at most 1.05) and the peaks are printed. The three must read
// back the same sum.
//
//   bench_sql [--rounds N] [--rows N] [--dir DIR]
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/support/variants.hpp"
#include "vesk/sql/database.hpp"
#include "vesk/sql/read.hpp"
#include "vesk/sql/transaction.hpp"
#include "vesk/sql/write.hpp"

namespace {

constexpr const char* create_sql =
    "CREATE TABLE upload(id INTEGER PRIMARY KEY, file TEXT, size INTEGER, score REAL)";
constexpr const char* insert_sql = "INSERT INTO upload(file, size, score) VALUES (?, ?, ?)";
constexpr const char* select_sql = "SELECT id, file, size, score FROM upload";
// The same settings for every variant: the disk's pace is no part of what is compared.
constexpr const char* settings_sql = "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF";

// The row's values, made the same way by every variant.
std::string file_of(long long i) {
    return "C:\\Videos\\holiday-" + std::to_string(i) + ".mp4";
}
long long size_of(long long i) {
    return i * 1048583;
}
double score_of(long long i) {
    return static_cast<double>(i) * 0.25;
}

struct sums {
    double value = 0;
    void add(long long id, const std::string& file, long long size, double score) {
        value += static_cast<double>(id + size + static_cast<long long>(file.size())) + score;
    }
};

struct timing {
    double insert = 0;
    double select = 0;
    double sum = 0;
};

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

timing run_c(const std::string& path, long long rows) {
    sqlite3* db = nullptr;
    check(
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr),
        db);
    check(sqlite3_exec(db, settings_sql, nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, create_sql, nullptr, nullptr, nullptr), db);
    timing t;
    auto start = std::chrono::steady_clock::now();
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, insert_sql, -1, &insert, nullptr), db);
    for (long long i = 1; i <= rows; ++i) {
        const std::string file = file_of(i);
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        check(
            sqlite3_bind_text(insert, 1, file.data(), static_cast<int>(file.size()), SQLITE_STATIC),
            db);
        check(sqlite3_bind_int64(insert, 2, size_of(i)), db);
        check(sqlite3_bind_double(insert, 3, score_of(i)), db);
        check(sqlite3_step(insert), db);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    t.insert = bench::seconds_since(start);

    start = std::chrono::steady_clock::now();
    sqlite3_stmt* select = nullptr;
    check(sqlite3_prepare_v2(db, select_sql, -1, &select, nullptr), db);
    sums s;
    int rc = 0;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
        const std::string file(text, static_cast<std::size_t>(sqlite3_column_bytes(select, 1)));
        s.add(sqlite3_column_int64(select, 0), file, sqlite3_column_int64(select, 2),
              sqlite3_column_double(select, 3));
    }
    check(rc, db);
    sqlite3_finalize(select);
    t.select = bench::seconds_since(start);
    t.sum = s.value;
    sqlite3_close(db);
    return t;
}

timing run_sqlitecpp(const std::string& path, long long rows) {
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(settings_sql);
    db.exec(create_sql);
    timing t;
    auto start = std::chrono::steady_clock::now();
    {
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(db, insert_sql);
        for (long long i = 1; i <= rows; ++i) {
            const std::string file = file_of(i);
            insert.reset();
            insert.clearBindings();
            insert.bindNoCopy(1, file);
            insert.bind(2, static_cast<int64_t>(size_of(i)));
            insert.bind(3, score_of(i));
            insert.exec();
        }
        transaction.commit();
    }
    t.insert = bench::seconds_since(start);

    start = std::chrono::steady_clock::now();
    SQLite::Statement select(db, select_sql);
    sums s;
    while (select.executeStep()) {
        s.add(select.getColumn(0).getInt64(), select.getColumn(1).getString(),
              select.getColumn(2).getInt64(), select.getColumn(3).getDouble());
    }
    t.select = bench::seconds_since(start);
    t.sum = s.value;
    return t;
}

timing run_vesk(const std::string& path, long long rows) {
    vesk::sql::database db(path, vesk::sql::open_mode::read_write_create);
    // The pragma answers with the mode it set: a row, so a read.
    vesk::sql::read journal = db.read("PRAGMA journal_mode=MEMORY");
    static_cast<void>(journal.select());
    journal.close();
    db.execute("PRAGMA synchronous=OFF");
    db.execute(create_sql);
    timing t;
    auto start = std::chrono::steady_clock::now();
    {
        vesk::sql::transaction transaction = db.transaction();
        vesk::sql::new_row insert = db.new_row(insert_sql);
        for (long long i = 1; i <= rows; ++i) {
            const std::string file = file_of(i);
            static_cast<void>(insert.create(file, size_of(i), score_of(i)));
        }
        transaction.commit();
    }
    t.insert = bench::seconds_since(start);

    start = std::chrono::steady_clock::now();
    vesk::sql::read select = db.read(select_sql);
    sums s;
    for (bool row = select.select(); row; row = select.row_advance()) {
        s.add(select.column<long long>(0), select.column<std::string>(1),
              select.column<long long>(2), select.column<double>(3));
    }
    t.select = bench::seconds_since(start);
    t.sum = s.value;
    return t;
}

// One variant in this process: prints "insert select sum peak".
int run_variant(const std::string& name, const std::string& path, long long rows) {
    std::filesystem::remove(path);
    timing t;
    if (name == "c") {
        t = run_c(path, rows);
    } else if (name == "sqlitecpp") {
        t = run_sqlitecpp(path, rows);
    } else {
        t = run_vesk(path, rows);
    }
    std::filesystem::remove(path);
    std::printf("%.6f %.6f %.17g %ld\n", t.insert, t.select, t.sum, bench::peak_resident_kib());
    return 0;
}

struct result {
    timing t;
    long peak = 0;
};

result spawn(const std::string& name, const std::string& path, long long rows) {
    const std::string text = bench::run_variant(name, {path, std::to_string(rows)});
    result r;
    if (std::sscanf(text.c_str(), "%lf %lf %lf %ld", &r.t.insert, &r.t.select, &r.t.sum, &r.peak) !=
        4) {
        std::fprintf(stderr, "the %s variant printed no result\n", name.c_str());
        std::exit(1);
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--variant") == 0) {
        return run_variant(argv[2], argv[3], std::atoll(argv[4]));
    }
    int rounds = 5;
    long long rows = 1000000;
    std::string dir = std::filesystem::temp_directory_path().string();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--rows") == 0) {
            rows = std::atoll(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--dir") == 0) {
            dir = argv[i + 1];
        }
    }
    const std::string path = dir + "/bench-sql-" + std::to_string(getpid()) + ".db";
    const std::vector<std::string> names = {"c", "sqlitecpp", "vesk"};
    std::map<std::string, std::vector<double>> inserts, selects;
    std::map<std::string, long> peaks;
    std::map<std::string, double> checks;
    std::printf("%lld rows in one transaction, %d rounds (A B C A B C), SQLite %s, %s\n", rows,
                rounds, sqlite3_libversion(), bench::machine_load().c_str());
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d:", round + 1);
        for (const std::string& name : names) {
            const result r = spawn(name, path, rows);
            inserts[name].push_back(r.t.insert);
            selects[name].push_back(r.t.select);
            peaks[name] = std::max(peaks[name], r.peak);
            checks[name] = r.t.sum;
            std::printf("  %s %.3f + %.3f s", name.c_str(), r.t.insert, r.t.select);
        }
        std::printf("\n");
    }
    if (checks["c"] != checks["sqlitecpp"] || checks["c"] != checks["vesk"]) {
        std::fprintf(stderr, "the variants read back different rows\n");
        return 1;
    }
    const double c_insert = bench::median(inserts["c"]);
    const double c_select = bench::median(selects["c"]);
    std::printf("\n%-10s %9s %9s %9s %8s %8s %8s %9s\n", "variant", "insert s", "select s",
                "total s", "insert", "select", "total", "peak MiB");
    bool met = true;
    for (const std::string& name : names) {
        const double in = bench::median(inserts[name]);
        const double sel = bench::median(selects[name]);
        const double total = (in + sel) / (c_insert + c_select);
        std::printf("%-10s %9.3f %9.3f %9.3f %8.3f %8.3f %8.3f %9.1f\n", name.c_str(), in, sel,
                    in + sel, in / c_insert, sel / c_select, total, peaks[name] / 1024.0);
        if (name == "vesk") {
            met = in / c_insert <= 1.05 && sel / c_select <= 1.05;
        }
    }
    std::printf("(ratios to the C interface; goal for vesk: at most 1.05 for insert and select)\n");
    std::printf("goal %s\n", met ? "met" : "MISSED");
    return 0;
}
