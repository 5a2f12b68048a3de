#include "vesk/sql/function.hpp"

#include <sqlite3.h>

#include <exception>
#include <functional>
#include <limits>
#include <new>

#include "vesk/sql/detail/raise.hpp"
#include "vesk/sql/exception.hpp"

namespace vesk::sql {

namespace {

sqlite3_destructor_type lifetime(bool copy) {
    return copy ? SQLITE_TRANSIENT : SQLITE_STATIC;
}

}  // namespace

int function::parameter_type(unsigned index) const {
    check_index(index, "parameter_type");
    return sqlite3_value_type(call_.arguments[index]);
}

void function::return_value() {
    sqlite3_result_null(call_.context);
}

void function::return_int(int value) {
    sqlite3_result_int(call_.context, value);
}

void function::return_int64(long long value) {
    sqlite3_result_int64(call_.context, value);
}

void function::return_double(double value) {
    sqlite3_result_double(call_.context, value);
}

void function::return_value(char value) {
    sqlite3_result_text(call_.context, &value, 1, SQLITE_TRANSIENT);
}

void function::return_value(const char* text, bool copy) {
    sqlite3_result_text(call_.context, text, -1, lifetime(copy));
}

void function::return_value(const std::string& text, bool copy) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        sqlite3_result_error_toobig(call_.context);
        return;
    }
    sqlite3_result_text(call_.context, text.data(), static_cast<int>(text.size()), lifetime(copy));
}

void function::return_value(raw_data value, bool copy) {
    sqlite3_result_blob(call_.context, value.data, value.size, lifetime(copy));
}

void function::return_value(const void*) {
    detail::raise(nullptr, detail::misuse_code,
                  "Returning void pointers is illegal. If you wish to return null, use "
                  "vesk::sql::function::return_value() without parameters. If you wish to "
                  "return data, return a vesk::sql::raw_data.",
                  vesk::string());
}

void function::return_error(const char* text) {
    sqlite3_result_error(call_.context, text, -1);
}

void function::return_error(const std::string& text) {
    const auto size = text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())
                          ? std::numeric_limits<int>::max()
                          : static_cast<int>(text.size());
    sqlite3_result_error(call_.context, text.data(), size);
}

void function::check_index(unsigned index, const char* operation) const {
    if (index >= static_cast<unsigned>(call_.argument_count)) {
        detail::raise(nullptr, detail::range_code,
                      "Attempt to use vesk::sql::function::" + std::string(operation) +
                          "() with out of range index: " + std::to_string(index),
                      vesk::string());
    }
}

namespace detail {

// Nothing may unwind through SQLite's frames: every exception becomes the statement's error.
void call_function(sqlite3_context* context, int argument_count, sqlite3_value** arguments) {
    function_call call{context, arguments, argument_count};
    vesk::sql::function view(call);
    try {
        auto& body =
            *static_cast<std::function<void(vesk::sql::function&)>*>(sqlite3_user_data(context));
        body(view);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (const vesk::sql::exception& e) {
        sqlite3_result_error(context, e.what(), -1);
    } catch (const std::exception& e) {
        sqlite3_result_error(context, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(context, "Unknown exception in vesk::sql::function", -1);
    }
}

}  // namespace detail

}  // namespace vesk::sql
