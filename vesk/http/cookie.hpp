#pragma once
// One HTTP cookie of any of the three dialects (Netscape, RFC 2109, RFC 2965) and the rule by
// which it applies to a URL. A plain value: it knows nothing of jars; comparisons against the
// current time take the time as an argument, with overloads that read the system clock.
#include <cstdint>
#include <set>
#include <string>

#include "vesk/export.hpp"
#include "vesk/text/istring.hpp"
#include "vesk/url/url.hpp"

namespace vesk::http {

enum class cookie_kind : std::int32_t { netscape = 0, rfc2109 = 1, rfc2965 = 2 };

// The parts of a request URL the cookie rules read, taken from it once for all the cookies of a
// jar: the effective host, the decoded path, the port (the scheme's default when none is given)
// and whether the scheme is https.
struct VESK_API cookie_target {
    explicit cookie_target(const url& request_url);

    istring host;
    std::string path;
    std::uint16_t port = 0;
    bool https = false;
};

class VESK_API cookie {
  public:
    using port_set = std::set<std::uint16_t>;

    // A Netscape session cookie with empty texts, the empty comment URL and no ports, not
    // secure and visible to scripts.
    cookie() = default;

    [[nodiscard]] cookie_kind kind() const { return kind_; }
    // Seconds since 1970-01-01 00:00:00 UTC; 0 for a session cookie.
    [[nodiscard]] std::int64_t expires() const { return expires_; }
    [[nodiscard]] istring domain() const { return domain_; }
    [[nodiscard]] istring name() const { return name_; }
    [[nodiscard]] std::string path() const { return path_; }
    [[nodiscard]] std::string value() const { return value_; }
    [[nodiscard]] bool secure() const { return secure_; }
    // False when the cookie carries HttpOnly.
    [[nodiscard]] bool scriptable() const { return scriptable_; }
    [[nodiscard]] std::string comment() const { return comment_; }
    [[nodiscard]] url comment_url() const { return comment_url_; }
    // Empty: any port.
    [[nodiscard]] port_set ports() const { return ports_; }
    // The ports in ascending order, decimal, separated by ","; empty when there are none.
    [[nodiscard]] std::string port_list() const;

    void set_kind(cookie_kind kind) { kind_ = kind; }
    void set_expires(std::int64_t expires) { expires_ = expires; }
    void set_domain(const istring& domain) { domain_ = domain; }
    void set_name(const istring& name) { name_ = name; }
    void set_secure(bool secure) { secure_ = secure; }
    void set_scriptable(bool scriptable) { scriptable_ = scriptable; }
    void set_comment(const std::string& comment) { comment_ = comment; }
    void set_comment_url(const url& comment_url) { comment_url_ = comment_url; }
    void set_ports(const port_set& ports) { ports_ = ports; }

    // Two or more characters enclosed in double quotes are stored without those two quotes.
    void set_value(const std::string& text);
    // Empty text stores "/"; otherwise the text is percent-decoded and its dot segments removed.
    void set_path(const std::string& text);
    // Store the text exactly as given (the cookie file, and paths taken from a request URL).
    void set_raw_value(const std::string& text) { value_ = text; }
    void set_raw_path(const std::string& text) { path_ = text; }

    // expires is set and lies before `now` (seconds since 1970).
    [[nodiscard]] bool expired(std::int64_t now) const;
    [[nodiscard]] bool expired() const;
    // Dead cookies are dropped by the jar: empty value or expired.
    [[nodiscard]] bool dead(std::int64_t now) const { return value_.empty() || expired(now); }

    // The domain can name hosts at all: long enough, well-formed, and not a bare top level.
    [[nodiscard]] bool domain_acceptable() const;
    // The cookie applies to the URL: domain, expiry, scheme, port and path all admit it.
    [[nodiscard]] bool matches(const url& request_url, std::int64_t now) const;
    [[nodiscard]] bool matches(const url& request_url) const;
    [[nodiscard]] bool matches(const cookie_target& target, std::int64_t now) const;

    // Same domain (ignoring case and one leading "." on either side), path and name.
    [[nodiscard]] bool same_identity(const cookie& other) const;

    friend bool operator==(const cookie&, const cookie&) = default;

  private:
    cookie_kind kind_ = cookie_kind::netscape;
    std::int64_t expires_ = 0;
    istring domain_;
    istring name_;
    std::string path_;
    std::string value_;
    bool secure_ = false;
    bool scriptable_ = true;
    std::string comment_;
    url comment_url_;
    port_set ports_;
};

}  // namespace vesk::http
