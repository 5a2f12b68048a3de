// parse_query over any text, and the writer's output read back to the same map.
#include "tests/fuzz/fuzz_input.hpp"
#include "vesk/text/ascii.hpp"
#include "vesk/url/query.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::exact_input input(data, size);
    const vesk::parameters fields = vesk::parse_query(input.view());
    const std::string text = vesk::encode_query(fields);
    // A lone entry without a name is the one the reader drops (it is the last pair).
    if (!(fields.size() == 1 && fields.begin()->first.empty())) {
        FUZZ_CHECK(vesk::parse_query(text) == fields);
    }
    // Only unreserved characters, escapes and the two separators are written.
    for (const char c : text) {
        FUZZ_CHECK(vesk::is_ascii_alnum(c) ||
                   std::string_view("-._~%=&").find(c) != std::string_view::npos);
    }
    return 0;
}
