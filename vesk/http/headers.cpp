#include "vesk/http/headers.hpp"

#include <curl/curl.h>

#include <new>

namespace vesk::http {

namespace {

// Owns a whole list; curl_slist_free_all tolerates null.
void free_list(curl_slist* list) {
    curl_slist_free_all(list);
}

}  // namespace

bool headers::contains(const vesk::istring& name) const {
    return entries_.find(name) != entries_.end();
}

std::string headers::get(const vesk::istring& name) const {
    const auto found = entries_.find(name);
    return found == entries_.end() ? std::string() : found->second;
}

void headers::set(const vesk::istring& name, const std::string& value) {
    // operator[] keeps an existing key, and with it the letter case it was first set with.
    entries_[name] = value;
    dirty_ = true;
}

void headers::assign(const entry_map& entries) {
    entries_ = entries;
    dirty_ = true;
}

std::size_t headers::erase(const vesk::istring& name) {
    dirty_ = true;
    return entries_.erase(name);
}

void headers::clear() {
    entries_.clear();
    dirty_ = true;
}

curl_slist* headers::list() {
    if (!dirty_ && list_) {
        return list_.get();
    }
    list_.reset();
    curl_slist* built = nullptr;
    for (const auto& [name, value] : entries_) {
        if (name.empty() || value.empty()) {
            continue;
        }
        const std::string line = vesk::to_string(name) + ": " + value;
        curl_slist* longer = curl_slist_append(built, line.c_str());
        if (longer == nullptr) {
            curl_slist_free_all(built);
            throw std::bad_alloc();
        }
        built = longer;
    }
    if (built != nullptr) {
        list_ = std::shared_ptr<curl_slist>(built, free_list);
    }
    dirty_ = false;
    return list_.get();
}

std::string headers::to_string() const {
    std::string text;
    for (const auto& [name, value] : entries_) {
        text.append(name.data(), name.size());
        text += ": ";
        text += value;
        text += "\r\n";
    }
    return text;
}

}  // namespace vesk::http
