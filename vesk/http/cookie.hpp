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

// The dialect a cookie was set in: Netscape's, RFC 2109's (Set-Cookie with Version) or RFC 2965's
// (Set-Cookie2).
enum class cookie_kind : std::int32_t { netscape = 0, rfc2109 = 1, rfc2965 = 2 };

// The parts of a request URL the cookie rules read, taken from it once for all the cookies of a
// jar: the effective host, the decoded path, the port (the scheme's default when none is given)
// and whether the scheme is https.
struct VESK_API cookie_target {
    // The parts of `request_url`.
    explicit cookie_target(const url& request_url);

    istring host;            // The effective host.
    std::string path;        // The decoded path.
    std::uint16_t port = 0;  // The port, or the scheme's default.
    bool https = false;      // Whether the scheme is https.
};

// One cookie: its name, value, scope and lifetime.
class VESK_API cookie {
  public:
    // The ports of an RFC 2965 Port attribute.
    using port_set = std::set<std::uint16_t>;

    // A Netscape session cookie with empty texts, the empty comment URL and no ports, not
    // secure and visible to scripts.
    cookie() = default;

    // The dialect it was set in.
    [[nodiscard]] cookie_kind kind() const { return kind_; }
    // Seconds since 1970-01-01 00:00:00 UTC; 0 for a session cookie.
    [[nodiscard]] std::int64_t expires() const { return expires_; }
    // The domain it applies to, as set (a leading "." included).
    [[nodiscard]] istring domain() const { return domain_; }
    // Its name.
    [[nodiscard]] istring name() const { return name_; }
    // The path prefix it applies to.
    [[nodiscard]] std::string path() const { return path_; }
    // Its value; empty for a cookie that is to be removed.
    [[nodiscard]] std::string value() const { return value_; }
    // Sent over https only.
    [[nodiscard]] bool secure() const { return secure_; }
    // False when the cookie carries HttpOnly.
    [[nodiscard]] bool scriptable() const { return scriptable_; }
    // The Comment attribute; empty when none was given.
    [[nodiscard]] std::string comment() const { return comment_; }
    // The CommentURL attribute; the empty URL when none was given.
    [[nodiscard]] url comment_url() const { return comment_url_; }
    // Empty: any port.
    [[nodiscard]] port_set ports() const { return ports_; }
    // The ports in ascending order, decimal, separated by ","; empty when there are none.
    [[nodiscard]] std::string port_list() const;

    // Sets the dialect.
    void set_kind(cookie_kind kind) { kind_ = kind; }
    // Sets the expiry, seconds since 1970; 0 makes it a session cookie.
    void set_expires(std::int64_t expires) { expires_ = expires; }
    // Sets the domain, taken as given.
    void set_domain(const istring& domain) { domain_ = domain; }
    // Sets the name.
    void set_name(const istring& name) { name_ = name; }
    // Sets whether it is sent over https only.
    void set_secure(bool secure) { secure_ = secure; }
    // Sets whether scripts may see it (false: HttpOnly).
    void set_scriptable(bool scriptable) { scriptable_ = scriptable; }
    // Sets the Comment attribute.
    void set_comment(const std::string& comment) { comment_ = comment; }
    // Sets the CommentURL attribute.
    void set_comment_url(const url& comment_url) { comment_url_ = comment_url; }
    // Sets the ports; empty admits any port.
    void set_ports(const port_set& ports) { ports_ = ports; }

    // Two or more characters enclosed in double quotes are stored without those two quotes.
    void set_value(const std::string& text);
    // Empty text stores "/"; otherwise the text is percent-decoded and its dot segments removed.
    void set_path(const std::string& text);
    // Stores the value exactly as given (the cookie file reads values so).
    void set_raw_value(const std::string& text) { value_ = text; }
    // Stores the path exactly as given (the cookie file, and paths taken from a request URL).
    void set_raw_path(const std::string& text) { path_ = text; }

    // expires is set and lies before `now` (seconds since 1970).
    [[nodiscard]] bool expired(std::int64_t now) const;
    // expired(now) against the system clock.
    [[nodiscard]] bool expired() const;
    // Dead cookies are dropped by the jar: empty value or expired.
    [[nodiscard]] bool dead(std::int64_t now) const { return value_.empty() || expired(now); }

    // The domain can name hosts at all: long enough, well-formed, and not a bare top level.
    [[nodiscard]] bool domain_acceptable() const;
    // The cookie applies to the URL: domain, expiry, scheme, port and path all admit it.
    [[nodiscard]] bool matches(const url& request_url, std::int64_t now) const;
    // matches(request_url, now) against the system clock.
    [[nodiscard]] bool matches(const url& request_url) const;
    // matches(request_url, now) for the parts of a request URL taken once.
    [[nodiscard]] bool matches(const cookie_target& target, std::int64_t now) const;

    // Same domain (ignoring case and one leading "." on either side), path and name.
    [[nodiscard]] bool same_identity(const cookie& other) const;

    // Every field equal.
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
