#pragma once
// The cookie store of one HTTP session: cookies in the order they were first stored, fed by
// Set-Cookie lines, the cookie file and the session's add_cookie, and asked for the Cookie header
// of each request. Dead cookies (empty value, expiry passed) are removed by whichever operation
// walks past them. Not thread-safe; references handed out stay valid until the next operation
// that may remove cookies. Nothing here reports errors or throws, except allocation failures.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <string>

#include "vesk/export.hpp"
#include "vesk/http/cookie.hpp"
#include "vesk/text/istring.hpp"
#include "vesk/url/url.hpp"

namespace vesk::http {

// The jar's limits, as browsers keep them, so that a service setting new cookies on every answer
// neither grows the jar without end nor the Cookie header past what a server accepts.
// Bytes of a cookie's name, value, path and domain together (what one cookie adds to the Cookie
// header): what every browser keeps at least; a larger cookie is refused whole.
inline constexpr std::size_t max_cookie_bytes = 4096;
// Cookies per domain (ignoring a leading "."): the most one request can carry from one domain;
// a new cookie past it pushes out the domain's oldest.
inline constexpr std::size_t max_cookies_per_domain = 50;
// Cookies in all: a new cookie past it pushes out the oldest of the whole jar.
inline constexpr std::size_t max_cookies = 3000;

// The cookies of one session, in the order they were first stored.
class VESK_API cookie_jar {
    using cookie_list = std::list<cookie>;

  public:
    // The current time in seconds since 1970; every expiry and Max-Age rule asks it.
    using clock_function = std::function<std::int64_t()>;
    // The cookies that apply to one URL, by name.
    using cookie_map = std::map<istring, std::reference_wrapper<const cookie>>;

    // Forward iterator over the live cookies: coming to rest on a dead cookie removes it.
    class VESK_API iterator {
      public:
        using iterator_category = std::forward_iterator_tag;  // A forward iterator.
        using value_type = cookie;                            // A stored cookie.
        using difference_type = std::ptrdiff_t;               // A distance between positions.
        using pointer = const cookie*;                        // Cookies are read, not changed.
        using reference = const cookie&;                      // Cookies are read, not changed.

        // An iterator of no jar, to be assigned before use.
        iterator() = default;
        // The cookie at this position.
        reference operator*() const { return *position_; }
        // The cookie at this position.
        pointer operator->() const { return &*position_; }
        // Moves to the next live cookie, removing the dead ones it passes.
        iterator& operator++();
        // Moves to the next live cookie; returns the position before the move.
        iterator operator++(int);
        // The same position in the same list.
        friend bool operator==(const iterator& a, const iterator& b) {
            return a.position_ == b.position_;
        }

      private:
        friend class cookie_jar;
        iterator(cookie_jar* jar, cookie_list::iterator position);
        void skip_dead();

        cookie_jar* jar_ = nullptr;
        cookie_list::iterator position_;
    };

    // An empty jar on the system clock.
    cookie_jar();
    // An empty jar on the given clock (a test's, stepped by hand).
    explicit cookie_jar(clock_function clock);

    // The jar's clock reading, in seconds since 1970.
    [[nodiscard]] std::int64_t now() const;

    // Adds the cookie, or replaces the stored one of the same identity in its place. A name
    // beginning with "$" is ignored; a dead cookie only removes its stored namesake. A cookie
    // larger than max_cookie_bytes is ignored; an added cookie beyond max_cookies_per_domain or
    // max_cookies removes the oldest cookie of its domain, or of the jar.
    void store(const cookie& c);

    // Parses one received header line ("Set-Cookie: ..." or "Set-Cookie2: ...") in the context of
    // the URL that produced the response, and stores the cookies it yields.
    void set_cookie(const url& request_url, const istring& line);

    // The cookies to send to the URL, one per name (the most specific one), in name order. A
    // cookie holding CR, LF or NUL in its name, value, path or domain is never sent: it could not
    // travel intact in one header line and must not add lines of its own to the request.
    [[nodiscard]] cookie_map matching(const url& request_url, bool scriptable_only);
    // The Cookie header value for the URL (from matching); empty when no cookie applies.
    [[nodiscard]] std::string cookie_header(const url& request_url);
    // The most specific stored cookie of that name for the URL; null when none applies.
    [[nodiscard]] const cookie* find(const url& request_url, const istring& name,
                                     bool scriptable_only);

    // Reads a cookie file; false when it cannot be opened (the jar is then unchanged).
    [[nodiscard]] bool load(const std::string& file_name);
    // Appends the live cookies to the file (created owner-only); false when it cannot be opened.
    // A cookie the format cannot hold (an empty field, a TAB or line feed in one, a domain
    // beginning with "#" on a cookie without HttpOnly) is not written.
    [[nodiscard]] bool save(const std::string& file_name, bool include_session_cookies);

    // The first live cookie; dead ones before it are removed.
    [[nodiscard]] iterator begin();
    // The position past the last cookie.
    [[nodiscard]] iterator end();
    // Removes every cookie.
    void clear() { cookies_.clear(); }

  private:
    void purge_dead();

    cookie_list cookies_;
    clock_function clock_;
};

}  // namespace vesk::http
