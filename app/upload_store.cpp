#include "app/upload_store.hpp"

#include <stdexcept>

#include "vesk/platform/path.hpp"
#include "vesk/sql/read.hpp"

namespace reelpost {

namespace {

constexpr int schema_version = 1;
// The store, in the program's folder, which open_store makes the working directory.
constexpr const char* store_file = "reelpost.db";

// A writer that finds the file locked by another run waits this long before giving up.
constexpr int busy_wait_ms = 5000;

const char* const create_table_sql =
    "CREATE TABLE IF NOT EXISTS \"videos\"(\n"
    "  \"id\" INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  \"file\" TEXT NOT NULL,\n"
    "  \"size\" INTEGER NOT NULL,\n"
    "  \"md5\" TEXT NOT NULL\n"
    ");";
const char* const find_sql = "SELECT \"file\", \"size\", \"md5\" FROM \"videos\" WHERE \"id\"=?;";
const char* const list_sql = "SELECT \"id\", \"file\", \"size\", \"md5\" FROM \"videos\";";
const char* const add_sql = "INSERT INTO \"videos\"(\"file\", \"size\", \"md5\") VALUES(?, ?, ?);";
const char* const remove_sql = "DELETE FROM \"videos\" WHERE \"id\"=?;";

// Version 0: a new file, or one made before the schema was versioned.
bool schema_wanted(vesk::sql::database& db) {
    vesk::sql::read version = db.read("PRAGMA user_version;");
    return version.select() && version.column<int>(0) == 0;
}

// The write lock taken at once (BEGIN IMMEDIATE), waiting out the busy timeout for another run's;
// rolled back unless committed.
class write_lock {
  public:
    explicit write_lock(vesk::sql::database& db) : db_(db) { db_.execute("BEGIN IMMEDIATE;"); }
    write_lock(const write_lock&) = delete;
    write_lock& operator=(const write_lock&) = delete;
    ~write_lock() {
        if (!committed_) {
            try {
                db_.execute("ROLLBACK;");
            } catch (...) {
                // The failure that brought us here is the one reported.
            }
        }
    }
    void commit() {
        db_.execute("COMMIT;");
        committed_ = true;
    }

  private:
    vesk::sql::database& db_;
    bool committed_ = false;
};

bool is_drive_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::optional<std::string> program_directory(std::string_view program_path, path_style style) {
    // Only Windows treats a backslash as a separator; on POSIX it is part of a name.
    const std::size_t cut = program_path.find_last_of(style == path_style::windows ? "/\\" : "/");
    if (cut == std::string_view::npos) {
        return std::nullopt;
    }
    std::string directory(program_path.substr(0, cut));
    // A program in a root directory: cutting the separator would leave "" (no directory at all)
    // or "C:" (the drive's current directory, not its root), so the root keeps its separator.
    const bool drive_only = style == path_style::windows && directory.size() == 2 &&
                            is_drive_letter(directory[0]) && directory[1] == ':';
    if (directory.empty() || drive_only) {
        directory += program_path[cut];
    }
    return directory;
}

vesk::sql::database open_store(const std::string& program_path) {
    if (const std::optional<std::string> directory = program_directory(program_path)) {
        if (!vesk::platform::change_directory(*directory)) {
            throw std::runtime_error(
                "Could not enter directory containing Framewick Channel Manager.");
        }
    }
    // A name the system cannot make absolute is left to SQLite, which then says what is wrong.
    const std::string full_name = vesk::platform::full_system_name(store_file);
    vesk::sql::database db(full_name.empty() ? store_file : full_name,
                           vesk::sql::open_mode::read_write_create);
    db.busy_timeout(busy_wait_ms);
    db.execute("PRAGMA foreign_keys = ON;");
    create_schema(db);
    return db;
}

void create_schema(vesk::sql::database& db) {
    if (!schema_wanted(db)) {
        return;
    }
    // Two first runs at once: had both read version 0 under a shared lock, neither could take the
    // write lock, and SQLite ends one of them as busy at once instead of waiting. Taking the write
    // lock before looking again makes the second run wait for the first and find the schema made.
    write_lock lock(db);
    if (schema_wanted(db)) {
        db.execute(create_table_sql);
        db.execute("PRAGMA user_version=" + std::to_string(schema_version) + ";");
    }
    lock.commit();
}

std::unique_ptr<pending_upload> find_upload(vesk::sql::database& db, std::int64_t id) {
    vesk::sql::read row = db.read(find_sql);
    if (!row.select(static_cast<long long>(id))) {
        return nullptr;
    }
    auto record = std::make_unique<pending_upload>();
    record->id = id;
    record->file = row.column<std::string>("file");
    record->size = row.column<long long>("size");
    record->md5 = row.column<std::string>("md5");
    return record;
}

std::deque<pending_upload> list_uploads(vesk::sql::database& db) {
    std::deque<pending_upload> records;
    vesk::sql::read rows = db.read(list_sql);
    for (bool more = rows.select(); more; more = rows.row_advance()) {
        records.push_back({rows.column<long long>("id"), rows.column<std::string>("file"),
                           rows.column<long long>("size"), rows.column<std::string>("md5")});
    }
    return records;
}

std::int64_t add_upload(vesk::sql::database& db, const pending_upload& record) {
    return db.insert(add_sql, record.file, static_cast<long long>(record.size), record.md5);
}

void remove_upload(vesk::sql::database& db, std::int64_t id) {
    db.execute(remove_sql, static_cast<long long>(id));
}

}  // namespace reelpost
