#pragma once
// The kind of one transfer: it chooses the HTTP method and where the request body comes from
// (nothing, a text in memory, or a file from an optional start offset).
namespace vesk::http {

// The method and body source of one transfer.
enum class request_kind : int {
    head = 0,      // HEAD, no body
    get = 1,       // GET, no body
    post = 2,      // POST of a text (a plain GET when the text is empty)
    remove = 3,    // DELETE, no body
    put_file = 4,  // PUT of a file (no body when the path is empty or unreadable)
    put_data = 5,  // PUT of a text
};

}  // namespace vesk::http
