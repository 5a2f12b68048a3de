#pragma once
// A byte range handed to or from SQLite as a blob. It owns nothing: bytes bound from it must stay
// unchanged until the statement is next reset, rebound or finalized.

namespace vesk::sql {

struct raw_data {
    const void* data = nullptr;
    int size = 0;
};

}  // namespace vesk::sql
