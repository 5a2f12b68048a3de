#pragma once
// Runs a statement expected to fail and hands back what the wrapper threw (code, query, message
// and, for a system_error, its condition), checking the standard type, the code and that both parts
// belong to one object.
#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>
#include <system_error>

#include "vesk/sql/exception.hpp"

namespace vesk::sql::testing {

struct caught_error {
    int code = 0;
    std::string query;
    std::string what;
    std::error_code condition;  // set when the standard part is a std::system_error
};

template <typename StdError, typename Body>
caught_error expect_sql_error(Body&& body, int code) {
    caught_error caught;
    try {
        body();
        ADD_FAILURE() << "nothing was thrown, expected code " << code;
    } catch (const vesk::sql::exception& e) {
        caught.code = e.code();
        caught.query = e.query();
        caught.what = e.what();
        EXPECT_EQ(e.code(), code);
        EXPECT_NE(dynamic_cast<const StdError*>(&e), nullptr)
            << "code " << e.code() << " has the wrong standard type: " << e.what();
        const auto* standard = dynamic_cast<const std::exception*>(&e);
        EXPECT_NE(standard, nullptr);
        if (standard != nullptr) {
            EXPECT_STREQ(standard->what(), e.what());
        }
        if (const auto* system = dynamic_cast<const std::system_error*>(&e)) {
            caught.condition = system->code();
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not a vesk::sql::exception: " << e.what();
    }
    return caught;
}

}  // namespace vesk::sql::testing
