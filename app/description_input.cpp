#include "app/description_input.hpp"

#include <iostream>
#include <iterator>

#include "vesk/platform/console.hpp"
#include "vesk/text/trim.hpp"

namespace reelpost {

namespace {

constexpr std::string_view line_end = "\r\n";

bool ends_paragraph(const std::string& text) {
    return text.size() >= 4 && text.compare(text.size() - 4, 4, "\r\n\r\n") == 0;
}

std::string read_typed(std::istream& in, line_printer& out) {
    out.print_flush("\nPlease enter a description. Press Enter/Return thrice when you are done.\n");
    std::string text;
    std::string line;
    // The console's end of input ends the entry too; what was typed up to there is kept.
    while (std::getline(in, line)) {
        // From a console that sends CR LF the CR belongs to the line end, as text mode on
        // Windows takes it; else such a console could never meet the stop rule.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() && ends_paragraph(text)) {
            break;
        }
        vesk::trim_right(line);
        text += line;
        text += line_end;
    }
    return text;
}

}  // namespace

std::string read_description() {
    return read_description(std::cin, vesk::platform::stdin_is_terminal(),
                            line_printer::standard());
}

std::string read_description(std::istream& in, bool interactive, line_printer& out) {
    std::string text = interactive ? read_typed(in, out)
                                   : std::string(std::istreambuf_iterator<char>(in),
                                                 std::istreambuf_iterator<char>());
    vesk::trim(text);
    return text;
}

}  // namespace reelpost
