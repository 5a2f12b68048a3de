#pragma once
// A URL split into its components once: every component is held decoded, the scheme and host
// in lower case, the path always absolute and free of dot segments. Text is produced again on
// demand with percent-encoding. Parsing accepts any text and never throws (only allocation can).
#include <cstdint>
#include <string>

#include "vesk/export.hpp"
#include "vesk/text/istring.hpp"
#include "vesk/url/parameters.hpp"
#include "vesk/url/query.hpp"

namespace vesk {

// A URL held as its decoded components.
class VESK_API url {
  public:
    // The empty URL: no scheme, user, password, host or fragment, port 0, path "/".
    url() = default;
    // Parses "scheme://user:password@host:port/path?query#fragment"; a text without
    // letters-and-digits followed by "://" is a reference (path, query, fragment) alone.
    url(const std::string& text);  // NOLINT: a URL is naturally built from its text

    // Moves to `text`: a URL with a scheme replaces this one; anything else is resolved
    // against the current path, keeping scheme, user information, host and port. The query
    // and the fragment are always replaced.
    void navigate(const std::string& text);

    // The scheme, in lower case; empty for a reference.
    [[nodiscard]] istring scheme() const { return scheme_; }
    // The user name, decoded.
    [[nodiscard]] std::string user() const { return user_; }
    // The password, decoded.
    [[nodiscard]] std::string password() const { return password_; }
    // The host, decoded and in lower case.
    [[nodiscard]] istring host() const { return host_; }
    // The fragment after "#", decoded.
    [[nodiscard]] std::string fragment() const { return fragment_; }
    // The host as the cookie rules see it: a name without a dot gets ".local" appended,
    // except "localhost".
    [[nodiscard]] istring effective_host() const;
    // The given port, else the scheme's default (http 80, https 443, ftp 21), else 0.
    [[nodiscard]] std::uint16_t port() const;
    // The given port alone as decimal text; "0" when none was given.
    [[nodiscard]] std::string port_text() const;
    // The decoded path; without its leading '/' when the flag is false.
    [[nodiscard]] std::string path(bool with_leading_slash = true) const;
    // The query's fields, decoded.
    [[nodiscard]] const parameters& query() const { return query_; }
    // The query's fields, to change in place.
    [[nodiscard]] parameters& query() { return query_; }
    // The query encoded as encode_query writes it, without the "?".
    [[nodiscard]] std::string query_string() const;

    // Encoded "user:password" (the user alone without a password); empty without a user.
    [[nodiscard]] std::string userinfo() const;
    // Encoded "host:port" (the host alone when no port was given); empty without a host.
    [[nodiscard]] std::string hostport() const;
    // Encoded "user:password@host:port", the parts absent left out; empty without a host.
    [[nodiscard]] std::string authority() const;
    // The whole URL; without scheme or host only its path, query and fragment.
    [[nodiscard]] std::string to_string() const;
    // Encoded path, query and fragment: what follows the authority in to_string().
    [[nodiscard]] std::string request_target(bool with_leading_slash = true) const;

    // Setters of single components take their text as it is (no decoding).

    // Sets the scheme, in lower case.
    void set_scheme(const std::string& text);
    // Sets the scheme, in lower case.
    void set_scheme(const istring& text);
    // Sets the host, in lower case.
    void set_host(const std::string& text);
    // Sets the host, in lower case.
    void set_host(const istring& text);
    // Sets the user name.
    void set_user(const std::string& text) { user_ = text; }
    // Sets the password.
    void set_password(const std::string& text) { password_ = text; }
    // Sets the port; 0: none given, the scheme's default applies.
    void set_port(std::uint16_t number) { port_ = number; }
    // Decimal text; no digits give 0, values above 65535 give 65535.
    void set_port(const std::string& text);
    // Makes the text absolute and removes its dot segments.
    void set_path(const std::string& text);
    // Resolves the text against the current path's directory (an absolute text replaces it).
    void set_relative_path(const std::string& text);
    // Sets the fragment; a leading "#" is dropped.
    void set_fragment(const std::string& text);
    // Splits "user:password" and decodes it as the parser does.
    void set_userinfo(const std::string& text);
    // Splits "host:port" and decodes it as the parser does.
    void set_hostport(const std::string& text);
    // Splits "user:password@host:port" and decodes it as the parser does.
    void set_authority(const std::string& text);
    // Reads the query from its encoded text (without the "?"), as parse_query does.
    void set_query(const std::string& text) { query_ = parse_query(text); }
    // Sets the query's fields.
    void set_query(const parameters& fields) { query_ = fields; }

    // Every component equal.
    friend bool operator==(const url&, const url&) = default;

  private:
    // Reads "path?query#fragment" into path, query and fragment.
    void read_reference(const std::string& text);

    std::uint16_t port_ = 0;
    istring scheme_;
    std::string user_;
    std::string password_;
    istring host_;
    std::string path_ = "/";
    std::string fragment_;
    parameters query_;
};

}  // namespace vesk
