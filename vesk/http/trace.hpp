#pragma once
// The session's diagnostic trace, written as libcurl itself writes it to the standard error
// stream ("* " notes, "< " response headers, "> " request headers), except that every line first
// passes through one redaction step: the credentials of Authorization and Proxy-Authorization
// headers and the user information of URLs ("user:password@") never show, and control bytes
// (a server's header could set the window title or clear the screen) show as "\x1b" and so on.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "vesk/export.hpp"

namespace vesk::http {

// The line with its credentials replaced by "[redacted]": after the scheme of a
// (Proxy-)Authorization header, and the "user:password" before the "@" of every URL in it.
// Everything else, the line end included, stays.
[[nodiscard]] VESK_API std::string redact_trace_line(std::string_view line);

// Each line of a block, redacted (redact_trace_line).
[[nodiscard]] VESK_API std::string redact_credentials(std::string_view block);

// What a piece of the trace is; it chooses the prefix of its lines.
enum class trace_kind : int { note = 0, header_in = 1, header_out = 2 };

// The trace of one session. libcurl may cut a block anywhere (a send that took only part of
// it), so a line is only shown, redacted, once it is complete: a credential split across two
// pieces is never shown in part.
class VESK_API transfer_trace {
  public:
    // The complete lines that `piece` finishes, redacted and with control bytes shown, after the
    // kind's prefix; a cut-off last line waits for the rest.
    [[nodiscard]] std::string complete_lines(trace_kind kind, std::string_view piece);
    // complete_lines written to the standard error stream.
    void write(trace_kind kind, std::string_view piece);
    // Forgets cut-off lines (a new transfer starts new blocks).
    void clear();

  private:
    std::array<std::string, 3> pending_;
};

}  // namespace vesk::http
