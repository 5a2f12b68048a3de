#include "app/service_reply.hpp"

#include <gtest/gtest.h>

namespace reelpost {
namespace {

TEST(DescribeResponseTest, StatusHeadersAndBodyBetweenSeparatorLines) {
    vesk::http::headers reply;
    reply.set("Warning", "199 disk failing");
    reply.set("Content-Type", "text/plain");
    EXPECT_EQ(describe_response(500, reply.to_string(), "oops\n"),
              "500\n----------\nContent-Type: text/plain\r\nWarning: 199 disk failing\r\n"
              "\n----------\noops\n");
    EXPECT_EQ(describe_response(403, "", ""), "403\n----------\n\n----------\n");
}

TEST(DescribeResponseTest, ControlBytesOfTheServiceAreShownNotSent) {
    vesk::http::headers reply;
    reply.set("X-Title", "\x1b]0;owned\x07");
    EXPECT_EQ(describe_response(403, reply.to_string(),
                                "\x1b[2J\xc2\x9b"
                                "31mgone\r\n"),
              "403\n----------\nX-Title: \\x1b]0;owned\\x07\r\n\n----------\n"
              "\\x1b[2J\\xc2\\x9b31mgone\r\n");
}

TEST(ScriptEngineTest, UnavailableConditionsAreRecognised) {
    const struct {
        long status;
        const char* content_type;  // null: no header
        bool warning;
        bool unavailable;
    } cases[] = {
        {200, "application/x-httpd-php5-cgi", false, true},
        {200, "application/x-httpd-php5-cgi", true, true},
        {200, "Application/X-Httpd-Php5-Cgi", false, false},
        {200, "text/html", false, false},
        {200, nullptr, false, false},
        {500, nullptr, false, true},
        {500, "text/html", false, true},
        {500, nullptr, true, false},
        {503, nullptr, false, false},
        {204, nullptr, false, false},
    };
    for (const auto& c : cases) {
        vesk::http::headers reply;
        if (c.content_type != nullptr) {
            reply.set("Content-Type", c.content_type);
        }
        if (c.warning) {
            reply.set("warning", "");
        }
        EXPECT_EQ(is_script_engine_unavailable(c.status, reply), c.unavailable)
            << c.status << ' ' << (c.content_type ? c.content_type : "-") << ' ' << c.warning;
    }
}

}  // namespace
TEST(ServiceHostTest, TheHostAndAPortTheUrlNames) {
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"https://upload.example.net/secure/upload.exe", "upload.example.net"},
        {"https://Upload.Example.NET:8443/secure/upload.exe", "upload.example.net:8443"},
        {"http://127.0.0.1:8080/secure/upload.exe", "127.0.0.1:8080"},
        // An IPv6 address keeps its brackets, so that the port reads apart from it.
        {"http://[::1]:9/secure/upload.exe", "[::1]:9"},
        // Credentials in the URL are no part of the host.
        {"https://user:secret@upload.example.net/secure/upload.exe", "upload.example.net"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(service_host(c.url), c.host) << c.url;
    }
}

}  // namespace reelpost
