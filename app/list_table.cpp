#include "app/list_table.hpp"

#include <algorithm>
#include <vector>

#include "app/meter_line.hpp"
#include "app/text_columns.hpp"
#include "vesk/text/show_controls.hpp"

namespace reelpost {

namespace {

constexpr std::size_t gap = 2;
// A file column narrower than this shows too little of a name to tell two apart.
constexpr std::size_t narrowest_file = 12;
// The digests stay while the names keep at least this much room beside them.
constexpr std::size_t file_room_with_digest = 24;

struct shown_row {
    std::string id;
    std::string file;
    std::string size;
    std::string md5;
};

std::string padded_left(const std::string& text, std::size_t columns) {
    const std::size_t has = text_columns(text);
    return std::string(has < columns ? columns - has : 0, ' ') + text;
}

std::string padded_right(const std::string& text, std::size_t columns) {
    const std::size_t has = text_columns(text);
    return text + std::string(has < columns ? columns - has : 0, ' ');
}

}  // namespace

std::string list_table(const std::deque<pending_upload>& records, unsigned width) {
    const std::size_t room = (width == 0 ? meter_line::assumed_width : width) - 1;
    std::vector<shown_row> rows;
    std::size_t id_columns = 0;
    std::size_t size_columns = std::string_view("Size").size();
    std::size_t md5_columns = std::string_view("MD5").size();
    std::size_t longest_file = std::string_view("File").size();
    for (const pending_upload& record : records) {
        shown_row row{std::to_string(record.id), vesk::show_line_controls(record.file),
                      std::to_string(record.size), vesk::show_line_controls(record.md5)};
        id_columns = std::max(id_columns, row.id.size());
        size_columns = std::max(size_columns, row.size.size());
        md5_columns = std::max(md5_columns, text_columns(row.md5));
        longest_file = std::max(longest_file, text_columns(row.file));
        rows.push_back(std::move(row));
    }
    // The header's own title where it fits, its short form where the window is narrow.
    std::string id_title = "Continuation ID";
    const auto fixed = [&] {
        return std::max(id_columns, id_title.size()) + gap + gap + size_columns;
    };
    if (fixed() + narrowest_file > room) {
        id_title = "ID";
    }
    const std::size_t id_width = std::max(id_columns, id_title.size());
    const std::size_t beside = fixed() < room ? room - fixed() : 0;
    const bool digests =
        beside >= gap + md5_columns + std::min(longest_file, file_room_with_digest);
    const std::size_t file_room = digests ? beside - gap - md5_columns : beside;

    std::string text;
    if (file_room < narrowest_file) {
        // Two rows an upload: the ID and the size, then the name below them, indented.
        const std::size_t name_room = room > gap ? room - gap : room;
        text += padded_left("ID", id_columns) + std::string(gap, ' ') + "Size\n";
        text += std::string(gap, ' ') + "File\n";
        for (const shown_row& row : rows) {
            text += padded_left(row.id, std::max<std::size_t>(id_columns, 2)) +
                    std::string(gap, ' ') + row.size + "\n";
            text += std::string(gap, ' ') + shorten_middle(row.file, name_room) + "\n";
        }
        return text;
    }
    const std::size_t file_width = std::min(longest_file, file_room);
    const auto line = [&](const std::string& id, const std::string& file, const std::string& size,
                          const std::string& md5) {
        std::string out = padded_left(id, id_width) + std::string(gap, ' ') +
                          padded_right(shorten_middle(file, file_width), file_width) +
                          std::string(gap, ' ') + padded_left(size, size_columns);
        if (digests) {
            out += std::string(gap, ' ') + md5;
        }
        // No trailing blanks: they would only wrap on a window narrower than it reported.
        out.erase(out.find_last_not_of(' ') + 1);
        return out + "\n";
    };
    text += line(id_title, "File", "Size", "MD5");
    for (const shown_row& row : rows) {
        text += line(row.id, row.file, row.size, row.md5);
    }
    return text;
}

}  // namespace reelpost
