#include "vesk/date/date_format.hpp"

#include <string>

#include "vesk/date/detail/calendar.hpp"

namespace vesk {
namespace {

void append_number(std::string& out, unsigned value, std::size_t width, char pad = '0') {
    const std::string digits = std::to_string(value);
    if (digits.size() < width) {
        out.append(width - digits.size(), pad);
    }
    out += digits;
}

unsigned twelve_hour(unsigned hour) {
    const unsigned h = hour % 12;
    return h == 0 ? 12 : h;
}

void append_converted(std::string& out, const date_time& v, char letter);

void append_pattern(std::string& out, const date_time& v, std::string_view pattern) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        append_converted(out, v, pattern[++i]);
    }
}

void append_converted(std::string& out, const date_time& v, char letter) {
    switch (letter) {
        case 'a':
            out += date::detail::short_day_names[v.weekday()];
            break;
        case 'A':
            out += date::detail::day_names[v.weekday()];
            break;
        case 'b':
        case 'h':
            out += date::detail::short_month_names[v.month() - 1];
            break;
        case 'B':
            out += date::detail::month_names[v.month() - 1];
            break;
        case 'c':
            append_pattern(out, v, "%a %b %d %H:%M:%S %Y");
            break;
        case 'C':
            append_number(out, v.year() / 100, 2);
            break;
        case 'd':
            append_number(out, v.day(), 2);
            break;
        case 'D':
        case 'x':
            append_pattern(out, v, "%m/%d/%y");
            break;
        case 'e':
            append_number(out, v.day(), 2, ' ');
            break;
        case 'F':
            append_pattern(out, v, "%Y-%m-%d");
            break;
        case 'H':
            append_number(out, v.hour(), 2);
            break;
        case 'I':
            append_number(out, twelve_hour(v.hour()), 2);
            break;
        case 'j':
            append_number(out, static_cast<unsigned>(v.day_of_year()) + 1, 3);
            break;
        case 'm':
            append_number(out, v.month(), 2);
            break;
        case 'M':
            append_number(out, v.minute(), 2);
            break;
        case 'n':
            out += '\n';
            break;
        case 'p':
            out += v.hour() < 12 ? "AM" : "PM";
            break;
        case 'r':
            append_pattern(out, v, "%I:%M:%S %p");
            break;
        case 'R':
            append_pattern(out, v, "%H:%M");
            break;
        case 'S':
            append_number(out, v.second(), 2);
            break;
        case 't':
            out += '\t';
            break;
        case 'T':
        case 'X':
            append_pattern(out, v, "%H:%M:%S");
            break;
        case 'u':
            append_number(out, v.weekday() == 0 ? 7 : static_cast<unsigned>(v.weekday()), 1);
            break;
        case 'w':
            append_number(out, static_cast<unsigned>(v.weekday()), 1);
            break;
        case 'y':
            append_number(out, v.year() % 100, 2);
            break;
        case 'Y':
            append_number(out, v.year(), 4);
            break;
        case 'z':
            out += "+0000";
            break;
        case 'Z':
            out += "GMT";
            break;
        case '%':
            out += '%';
            break;
        default:
            out += '%';
            out += letter;
            break;
    }
}

}  // namespace

std::string format_date(const date_time& value, std::string_view pattern) {
    std::string out;
    append_pattern(out, value, pattern);
    return out;
}

}  // namespace vesk
