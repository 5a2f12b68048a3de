#pragma once
// A byte range handed to or from SQLite as a blob. It owns nothing: bytes bound from it must stay
// unchanged until the statement is next reset, rebound or finalized.

namespace vesk::sql {

// Bytes handed to or from SQLite as a blob, not owned.
struct raw_data {
    // The first byte; null for an empty blob.
    const void* data = nullptr;
    // The number of bytes.
    int size = 0;
};

}  // namespace vesk::sql
