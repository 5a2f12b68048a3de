#pragma once
// The pending-upload store: reelpost.db beside the executable, one row per registered upload
// under its continuation ID, table "videos" at user_version 1. Every statement is prepared for
// its one use and commits on its own; failures leave as the SQL wrapper's exceptions.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vesk/platform/path.hpp"
#include "vesk/sql/database.hpp"

namespace reelpost {

struct pending_upload {
    std::int64_t id = 0;
    std::string file;  // the video's full path when it was registered
    std::int64_t size = 0;
    std::string md5;  // 32 lower-case hexadecimal digits
};

using vesk::platform::native_path_style;
using vesk::platform::path_style;

// The directory part of the program path, or nothing when it names no directory (a bare name
// found through the search path). A program in the root keeps the root: "/" on POSIX, "C:\" on
// Windows, rather than the empty text or the drive's current directory.
[[nodiscard]] std::optional<std::string> program_directory(std::string_view program_path,
                                                           path_style style = native_path_style);

// Enters the program's directory (throws std::runtime_error "Could not enter directory containing
// Framewick Channel Manager." when that fails) and opens reelpost.db there, creating it and its
// schema on first use. SQLite gets the file's full name in the form that holds at any length
// (vesk::platform::full_system_name), so that its journal beside it opens too.
[[nodiscard]] vesk::sql::database open_store(const std::string& program_path);

// Brings the table to schema version 1; an existing table and its rows stay as they are.
void create_schema(vesk::sql::database& db);

// The record with that id; empty when there is none.
[[nodiscard]] std::unique_ptr<pending_upload> find_upload(vesk::sql::database& db, std::int64_t id);

// Every record, in the order SQLite returns them.
[[nodiscard]] std::deque<pending_upload> list_uploads(vesk::sql::database& db);

// Records file, size and md5 (the record's id is ignored); returns the new continuation ID.
[[nodiscard]] std::int64_t add_upload(vesk::sql::database& db, const pending_upload& record);

// Deletes the record; an id that does not exist is no error.
void remove_upload(vesk::sql::database& db, std::int64_t id);

}  // namespace reelpost
