#pragma once
// vesk::http::headers: one collection of HTTP headers, one entry per name compared without
// regard to case, for both directions. For requests it turns itself into the libcurl header list
// that CURLOPT_HTTPHEADER takes, and rebuilds that list only after its entries changed.
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "vesk/export.hpp"
#include "vesk/text/istring.hpp"

// libcurl's header list, declared here so that users of headers need no libcurl.
struct curl_slist;

namespace vesk::http {

// HTTP headers by case-insensitive name, one value each.
class VESK_API headers {
  public:
    // The entries, by name.
    using entry_map = std::map<vesk::istring, std::string>;

    // No entries.
    headers() = default;

    // For iteration; changes made through it do not mark the collection dirty.
    [[nodiscard]] entry_map& entries() { return entries_; }
    // The entries, for reading.
    [[nodiscard]] const entry_map& entries() const { return entries_; }

    // Whether an entry of that name exists (an empty value counts).
    [[nodiscard]] bool contains(const vesk::istring& name) const;
    // The value, or the empty text when there is no entry of that name.
    [[nodiscard]] std::string get(const vesk::istring& name) const;
    // Inserts or replaces; the key keeps the letter case of the first set for that name.
    void set(const vesk::istring& name, const std::string& value);
    // Replaces every entry.
    void assign(const entry_map& entries);
    // Returns the number removed (0 or 1); the list is rebuilt next time either way.
    std::size_t erase(const vesk::istring& name);
    // Removes every entry.
    void clear();

    // "Name: value" lines for every entry with a non-empty name and value, in map order; null
    // when none qualifies. The collection owns the list and must outlive the transfer using it.
    [[nodiscard]] curl_slist* list();
    // "Name: value\r\n" for every entry, empty values included.
    [[nodiscard]] std::string to_string() const;

  private:
    // Copies share a built list; the last holder frees it with curl_slist_free_all.
    std::shared_ptr<curl_slist> list_;
    entry_map entries_;
    bool dirty_ = false;
};

}  // namespace vesk::http
