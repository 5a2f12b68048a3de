#pragma once
// Address families a session may resolve host names to, numbered as the settings carry them.
// `any` leaves the choice to libcurl; the others map to CURL_IPRESOLVE_V4 / _V6.
namespace vesk::http {

// The address family host names resolve to: either, IPv4 only or IPv6 only.
enum class ip_version : int { any = 0, ipv4 = 1, ipv6 = 2 };

}  // namespace vesk::http
