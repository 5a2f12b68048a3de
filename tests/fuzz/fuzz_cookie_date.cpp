// parse_cookie_date over any text: it never throws, and a date it finds lies in the years the
// parser admits (1 to 2999; the time of day at most 23:59:61).
#include "tests/fuzz/fuzz_input.hpp"
#include "vesk/date/cookie_date.hpp"

namespace {

constexpr std::int64_t year_1_start = -62135596800;    // 0001-01-01 00:00:00
constexpr std::int64_t year_3000_start = 32503680000;  // 3000-01-01 00:00:00

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::exact_input input(data, size);
    const std::int64_t seconds = vesk::http::parse_cookie_date(input.view());
    FUZZ_CHECK(seconds >= year_1_start);
    FUZZ_CHECK(seconds < year_3000_start + 2);  // a leap second on the last day
    return 0;
}
