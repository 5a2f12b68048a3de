#include "app/program.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/completion_line.hpp"
#include "app/credentials.hpp"
#include "app/description_input.hpp"
#include "app/explained_failure.hpp"
#include "app/fingerprint.hpp"
#include "app/input_rules.hpp"
#include "app/interruption.hpp"
#include "app/list_table.hpp"
#include "app/registration.hpp"
#include "app/retry_wait.hpp"
#include "app/service_session.hpp"
#include "app/text_columns.hpp"
#include "app/transfer.hpp"
#include "app/transfer_stats.hpp"
#include "app/upload_lock.hpp"
#include "app/upload_store.hpp"
#include "app/upload_url.hpp"
#include "app/version.hpp"
#include "vesk/platform/clock.hpp"
#include "vesk/platform/console.hpp"
#include "vesk/platform/interrupt.hpp"
#include "vesk/platform/keep_awake.hpp"
#include "vesk/platform/path.hpp"
#include "vesk/platform/regular_file.hpp"
#include "vesk/platform/terminal_input.hpp"
#include "vesk/platform/window_title.hpp"
#include "vesk/sql/exception.hpp"
#include "vesk/text/parse_integer.hpp"
#include "vesk/text/show_controls.hpp"

namespace reelpost {

namespace {

// The continuation ID argument: leading white space and one sign, digits up to the first other
// character; no digits give 0.
std::int64_t continuation_id(const std::string& argument) {
    return vesk::parse_integer<std::int64_t>(argument);
}

// From the fingerprint to the end of the transfer: an interrupt is an answer, the system stays
// awake through the waits, and the window title the meters change is put back on every way out.
class upload_scope {
  public:
    explicit upload_scope(line_printer& out) : out_(out) { out_.print_flush(title_.save()); }
    ~upload_scope() {
        try {
            // A redraw still held would set the title after it was put back.
            out_.flush();
            out_.print_flush(title_.restore());
        } catch (...) {
            // The program is ending; a title it could not put back is no reason to end otherwise.
        }
    }
    upload_scope(const upload_scope&) = delete;
    upload_scope& operator=(const upload_scope&) = delete;

  private:
    line_printer& out_;
    vesk::platform::window_title_keeper title_;
    vesk::platform::interrupt_catcher interrupts_;
    vesk::platform::keep_awake awake_;
};

// What the line that says the upload is complete tells: where this run's first upload attempt
// began (nothing: the service held the file already), and how long the transfer took.
struct transfer_outcome {
    std::optional<std::uint64_t> first_offset;
    std::chrono::milliseconds took{};
};

// The last part of a path, for the window title: the name a person knows the file by.
std::string file_name(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return vesk::show_line_controls(slash == std::string::npos ? path : path.substr(slash + 1));
}

// During every wait of the run the window title says when the next try comes.
void show_waits(retry_wait& wait, line_printer& out) {
    wait.set_notice([&out](std::uint64_t milliseconds) {
        out.show_title("Retrying in " + std::to_string((milliseconds + 999) / 1000) + " s");
    });
}

// The transfer with its progress meter: one meter serves every attempt, and its last line stays.
transfer_outcome send_file(vesk::http::session& session, const std::string& url,
                           const std::string& path, std::uint64_t size, const std::string& md5,
                           retry_wait& wait, line_printer& out) {
    const auto start = std::chrono::steady_clock::now();
    // Until the first attempt draws its meter the service is asked how much it holds.
    out.show_title("Uploading");
    TransferStats statistics(size, out, vesk::platform::now_seconds);
    // A terminal is shown what the service holds, not what was handed to the connection.
    statistics.set_backlog([&session] { return session.unacknowledged_bytes(); });
    using namespace std::placeholders;
    const vesk::http::session::progress_hook progress =
        std::bind(transfer_progress, std::ref(statistics), _1, _2);
    transfer_outcome outcome;
    transfer_file(session, url, path, size, md5, progress, wait, out,
                  [&statistics, &outcome](std::uint64_t offset) {
                      if (!outcome.first_offset) {
                          outcome.first_offset = offset;
                      }
                      statistics.start_attempt(offset);
                  });
    statistics.finish();
    outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return outcome;
}

// Success is said where someone watches; a file or pipe ends as before.
void say_complete(line_printer& out, std::uint64_t size, const transfer_outcome& outcome) {
    out.say(completion_line(size, outcome.first_offset, outcome.took));
}

// Why a file gave no fingerprint (or none worth sending), in the system's words where it refused.
std::string unreadable_reason(int error) {
    if (error == EINVAL) {
        return "It is not a regular file.";
    }
    if (error != 0) {
        return vesk::platform::error_text(error) + ".";
    }
    return "The bytes read differ from its size.";
}

std::string fingerprint_failure(const file_fingerprint& print) {
    if (!print.md5.empty()) {
        return "The file is empty.";
    }
    return unreadable_reason(print.error);
}

// Before a description is typed: a video that cannot be read ends the run now, not after the
// typing, with the system's reason.
void require_openable_video(const std::string& path) {
    const vesk::platform::file_handle file = vesk::platform::open_regular_file(path, "rb");
    if (!file) {
        throw explained_failure("Could not get file contents.", unreadable_reason(errno));
    }
    if (!vesk::platform::seek_file(file.get(), 0, SEEK_END)) {
        throw explained_failure("Could not get file contents.", unreadable_reason(errno));
    }
    if (vesk::platform::tell_file(file.get()) == 0) {
        throw explained_failure("Could not get file contents.", "The file is empty.");
    }
}

void list_mode(const std::string& program_path, line_printer& out) {
    vesk::sql::database store = open_store(program_path);
    const std::deque<pending_upload> records = list_uploads(store);
    if (out.is_screen()) {
        // A person reads a table; a file or pipe gets the specified rows.
        out.print_flush(list_table(records, out.screen_width()) + "\n");
        return;
    }
    std::string text = "Continuation ID     File     Size     MD5\n";
    for (const pending_upload& record : records) {
        // One row a record: a stored name cannot draw another row.
        text += std::to_string(record.id) + ' ' + vesk::show_line_controls(record.file) + ' ' +
                std::to_string(record.size) + ' ' + vesk::show_line_controls(record.md5) + '\n';
    }
    text += '\n';
    out.print_flush(text);
}

// `resumable` is the continuation ID the exit path names when an interrupt ends the mode.
void continue_mode(const std::string& program_path, const std::string& id_argument,
                   line_printer& out, std::optional<std::int64_t>& resumable) {
    vesk::sql::database store = open_store(program_path);
    const credentials settings = read_credentials("credentials.txt", out);
    const std::string url = read_upload_url();
    const std::unique_ptr<pending_upload> record = find_upload(store, continuation_id(id_argument));
    if (!record) {
        throw std::runtime_error("Continuation ID not found.");
    }
    // Before anything is read or sent: a second run of the same upload ends here.
    const vesk::platform::byte_lock in_use = lock_upload(record->id);
    resumable = record->id;
    const upload_scope scope(out);
    out.set_title_subject(file_name(record->file));
    out.print_flush("File: " + vesk::show_line_controls(record->file) + "\n");
    const file_fingerprint print = fingerprint_file(record->file, out, vesk::platform::now_seconds);
    if (print.md5.empty()) {
        throw explained_failure("File contents have changed.", fingerprint_failure(print));
    }
    if (print.size != static_cast<std::uint64_t>(record->size)) {
        throw explained_failure("File contents have changed.",
                                "It has " + std::to_string(print.size) + " bytes now, " +
                                    std::to_string(record->size) + " when it was registered.");
    }
    if (print.md5 != record->md5) {
        throw explained_failure("File contents have changed.",
                                "Its MD5 is " + print.md5 + " now, " +
                                    vesk::show_line_controls(record->md5) +
                                    " when it was registered.");
    }
    out.print_flush("Size: " + std::to_string(print.size) + "\n MD5: " + print.md5 + "\n");
    const std::unique_ptr<vesk::http::session> session = open_session(settings);
    retry_wait wait;
    show_waits(wait, out);
    const transfer_outcome outcome =
        send_file(*session, url, record->file, print.size, record->md5, wait, out);
    remove_upload(store, continuation_id(id_argument));
    say_complete(out, print.size, outcome);
}

void new_upload_mode(const std::string& program_path, const std::string& video,
                     const std::string& title, const std::string& tags, line_printer& out,
                     std::optional<std::int64_t>& resumable) {
    require_valid_title(title);
    require_valid_tags(tags);
    const bool typed = vesk::platform::stdin_is_terminal();
    // Before open_store, which enters the program's directory. By its long name, so that a
    // video typed by its 8.3 name is the same file, shown and stored as one name.
    const std::string full_path = vesk::platform::long_form(vesk::platform::full_path(video));
    if (typed) {
        require_openable_video(full_path);
    }
    // What is typed or pasted for the program while it runs is not left for the shell either.
    const vesk::platform::typed_input_discard discard_at_end(typed);
    const std::string description = read_description(out);
    require_valid_description(description);
    vesk::sql::database store = open_store(program_path);
    const credentials settings = read_credentials("credentials.txt", out);
    const std::string url = read_upload_url();
    const upload_scope scope(out);
    out.set_title_subject(file_name(full_path));
    // The arguments are one line each: their line ends are shown too, so that none draws a line
    // of its own.
    out.print_flush("          Title: " + vesk::show_line_controls(title) +
                    "\n           Tags: " + vesk::show_line_controls(tags) +
                    "\n    Description: " + vesk::show_controls(description) +
                    "\n           File: " + vesk::show_line_controls(full_path) + "\n");
    const file_fingerprint print = fingerprint_file(full_path, out, vesk::platform::now_seconds);
    if (print.size == 0 || print.md5.empty()) {
        throw explained_failure("Could not get file contents.", fingerprint_failure(print));
    }
    out.print_flush("           Size: " + std::to_string(print.size) +
                    "\n            MD5: " + print.md5 + "\n");
    const std::unique_ptr<vesk::http::session> session = open_session(settings);
    retry_wait wait;
    show_waits(wait, out);
    // The file check's last title would stand for the registration otherwise.
    out.show_title("Registering the upload");
    register_upload(*session, {full_path, print.size, print.md5, title, description, tags}, url,
                    wait, out);
    const std::int64_t id =
        add_upload(store, {0, full_path, static_cast<std::int64_t>(print.size), print.md5});
    // Held before the ID is shown: a --continue of it is refused while this run sends.
    const vesk::platform::byte_lock in_use = lock_upload(id);
    resumable = id;
    out.print_flush("Continuation ID: " + std::to_string(id) + "\n");
    const transfer_outcome outcome =
        send_file(*session, url, full_path, print.size, print.md5, wait, out);
    remove_upload(store, id);
    say_complete(out, print.size, outcome);
}

}  // namespace

program_mode choose_mode(const std::vector<std::string>& arguments) {
    if (arguments.size() == 1 && arguments[0] == "--list") {
        return program_mode::list;
    }
    if (arguments.size() == 2 && arguments[0] == "--continue") {
        return program_mode::continue_upload;
    }
    if (arguments.size() == 3) {
        return program_mode::new_upload;
    }
    return program_mode::usage;
}

const std::string& usage_text() {
    static const std::string text =
        "Usage:\n"
        "  reelpost <video> <title> <tags>\n"
        "  reelpost <video> <title> <tags> < <description file>\n"
        "  reelpost --continue <continuation id>\n"
        "  reelpost --list\n"
        "\n"
        "Tags: Use a comma seperated list.\n"
        "\n";
    return text;
}

int run_program(const std::vector<std::string>& command_line, line_printer& out) {
    out.print_flush("Framewick Channel Manager v" + std::string(program_version()) + "\n\n");
    const std::string program_path = command_line.empty() ? std::string() : command_line[0];
    const std::vector<std::string> arguments(command_line.begin() + (command_line.empty() ? 0 : 1),
                                             command_line.end());
    std::optional<std::int64_t> resumable;
    try {
        switch (choose_mode(arguments)) {
            case program_mode::list:
                list_mode(program_path, out);
                // The list is the whole answer: one that did not reach its reader is a failure,
                // with nowhere left to say why.
                if (out.write_failed()) {
                    return exit_failure;
                }
                break;
            case program_mode::continue_upload:
                continue_mode(program_path, arguments[1], out, resumable);
                break;
            case program_mode::new_upload:
                new_upload_mode(program_path, arguments[0], arguments[1], arguments[2], out,
                                resumable);
                break;
            case program_mode::usage:
                out.print_flush(usage_text());
                return exit_usage;
        }
        return exit_success;
    } catch (const run_interrupted&) {
        // The row stays for the continuation; the scope has put the title back already.
        if (out.is_screen()) {
            out.print_flush("\n");
            out.say(interrupted_words(resumable));
        } else {
            out.print_flush(interrupted_message(resumable));
        }
        return vesk::platform::interrupted_exit_code();
    } catch (const vesk::sql::exception& e) {
        // The wrapper's errors are standard exceptions too; this handler comes first so that
        // they are reported with their query. SQLite's texts can quote names stored in the
        // database file, so their control bytes are shown, as in every report.
        out.print_flush("\nRuntime error: " + vesk::show_controls(e.what()) + "\nIn query: \n" +
                        vesk::show_controls(e.query()) + "\n");
    } catch (const explained_failure& e) {
        // A file or pipe gets the fixed message alone; a person also the reason and what to check.
        std::string report = "\nRuntime error: " + vesk::show_controls(e.what());
        if (out.is_screen() && !e.reason().empty()) {
            report += " " + vesk::show_controls(e.reason());
        }
        out.print_flush(report + "\n");
        if (!e.advice().empty()) {
            out.say(split_words(vesk::show_controls(e.advice())));
        }
    } catch (const std::exception& e) {
        out.print_flush("\nRuntime error: " + vesk::show_controls(e.what()) + "\n");
    } catch (...) {
        out.print_flush("\nUnknown Error Occured\n");
    }
    return exit_failure;
}

}  // namespace reelpost
