#pragma once
// The upload endpoint setting: the environment variable REELPOST_UPLOAD_URL, else the default
// the build was configured with. Registration and transfer both go to this one URL. It must be
// an https URL, or an http URL whose host is this computer, so that the credentials never cross
// a network in the clear.
#include <optional>
#include <string>
#include <string_view>

namespace reelpost {

inline constexpr const char* upload_url_variable = "REELPOST_UPLOAD_URL";

// The checked endpoint from the environment or the build default; throws std::runtime_error
// with a message naming the variable when neither gives a usable URL.
[[nodiscard]] std::string read_upload_url();

// Where read_upload_url takes the endpoint from, as a person would look for it: the variable's
// name when it is set, else "the built-in address".
[[nodiscard]] std::string upload_url_source();

// The same for a given setting (nothing or empty: not set) and build default.
[[nodiscard]] std::string choose_upload_url(const std::optional<std::string>& setting,
                                            std::string_view build_default);

// True when the text is an https URL, or an http URL on localhost, 127.0.0.0/8 or [::1].
[[nodiscard]] bool is_acceptable_upload_url(const std::string& text);

}  // namespace reelpost
