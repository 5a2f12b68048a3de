#pragma once
// The C library's open modes as the platform's file implementations read them, one rule for
// POSIX and Windows alike (the C libraries differ in what they take: msvcrt takes "wz"). Used
// inside vesk/platform only.
#include <optional>

namespace vesk::platform::detail {

struct open_mode {
    enum class kind { read, write, append };
    kind base = kind::read;
    bool update = false;         // '+': reading and writing
    bool binary = false;         // 'b': no line-end translation (Windows)
    bool exclusive = false;      // 'x' after 'w': fails when the file exists
    bool close_on_exec = false;  // 'e': not inherited by programs started later
};

// "r", "w" or "a", then each of '+', 'b', 'e' at most once and 'x' once after 'w', in any
// order; std::nullopt for anything else.
[[nodiscard]] std::optional<open_mode> parse_open_mode(const char* mode);

// The mode for a stream over a descriptor the open call made: creating, cutting and the text
// mode are done by then, so only the access remains ("r", "w+", ...).
[[nodiscard]] const char* stream_access(const open_mode& mode);

// "r" or "rb": the modes of an open for reading alone.
[[nodiscard]] bool is_read_mode(const char* mode);

}  // namespace vesk::platform::detail
