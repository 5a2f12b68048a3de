// parse_cookie_date against libcurl's curl_getdate over real-world Expires texts. Where the two
// disagree, the data file names the rule of our parser that explains it; an unexplained
// disagreement, or an explanation where they agree, fails.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "vesk/date/cookie_date.hpp"

namespace {

struct date_text {
    int line;
    std::string text;
    std::string reason;  // empty: the two parsers must agree
};

// File format: "# " comments; "reason NAME explanation" declares a reason; every other line
// is a date text, optionally followed by a TAB and the name of the reason for a disagreement.
struct corpus {
    std::map<std::string, std::string> reasons;
    std::vector<date_text> texts;
};

corpus read_corpus(const std::string& path) {
    corpus c;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.starts_with("# ")) {
            continue;
        }
        if (line.starts_with("reason ")) {
            const std::size_t space = line.find(' ', 7);
            c.reasons[line.substr(7, space - 7)] =
                space == std::string::npos ? "" : line.substr(space + 1);
            continue;
        }
        const std::size_t tab = line.find('\t');
        c.texts.push_back(
            {number, line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
    }
    return c;
}

TEST(CookieDateVersusCurlTest, EveryDisagreementIsExplained) {
    const corpus c = read_corpus(COOKIE_DATES_FILE);
    ASSERT_GE(c.texts.size(), 200u);
    std::size_t agreed = 0;
    std::map<std::string, std::size_t> by_reason;
    for (const auto& t : c.texts) {
        const std::int64_t ours = vesk::http::parse_cookie_date(t.text);
        const std::int64_t curl = curl_getdate(t.text.c_str(), nullptr);
        // curl_getdate fails with -1 where our parser gives 0.
        const std::int64_t theirs = curl == -1 ? 0 : curl;
        const std::string where = "line " + std::to_string(t.line) + ": \"" + t.text + "\" ours " +
                                  std::to_string(ours) + ", curl " + std::to_string(curl);
        if (ours == theirs) {
            ++agreed;
            EXPECT_TRUE(t.reason.empty()) << where << " agree, yet a reason is recorded";
            continue;
        }
        if (t.reason.empty()) {
            ADD_FAILURE() << where << ": unexplained disagreement";
        } else if (c.reasons.count(t.reason) == 0) {
            ADD_FAILURE() << where << ": unknown reason " << t.reason;
        } else {
            ++by_reason[t.reason];
        }
    }
    std::cout << "parse_cookie_date agrees with curl_getdate on " << agreed << " / "
              << c.texts.size() << " texts\n";
    for (const auto& [reason, count] : by_reason) {
        std::cout << "  " << count << " differ by " << reason << ": " << c.reasons.at(reason)
                  << "\n";
    }
}

}  // namespace
