#pragma once
// Authentication schemes a session can use, numbered as the settings carry them. The session maps
// each to libcurl's CURLAUTH_* value through a table indexed by the number.
namespace vesk::http {

// How the session authenticates to the server: not at all, Basic or Digest.
enum class auth : int { none = 0, basic = 1, digest = 2 };

}  // namespace vesk::http
