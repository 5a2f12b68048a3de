/*
 * Pins the exact text that html_escape, hidden_inputs and encode_query produce for form fields.
 * Escaping is tested alone first, then inside whole input elements, where names and values both go
 * through it. Complete strings are compared, so indentation, attribute order and line ends count
 * as behaviour.
 */
#include "vesk/http/form.hpp"

#include <gtest/gtest.h>

#include <string>

#include "vesk/url/query.hpp"

namespace {

using vesk::http::hidden_inputs;
using vesk::http::html_escape;

TEST(HtmlEscapeTest, ReplacesTheFiveSpecialCharacters) {
    struct example {
        std::string text;
        std::string escaped;
    };
    // Escaping is not idempotent: "&amp;" becomes "&amp;amp;", so text must be escaped exactly
    // once. The last row gives its length of 3 because a plain literal would end at the NUL.
    const example examples[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a\"b'c&d<e>f", "a&quot;b&apos;c&amp;d&lt;e&gt;f"},
        {"&amp;", "&amp;amp;"},
        {"<<>>", "&lt;&lt;&gt;&gt;"},
        // Bytes of 128 and above and control bytes pass through.
        {"\xC3\xA9\x01\x7F", "\xC3\xA9\x01\x7F"},
        // The neighbours of the special characters in byte order stay.
        {"!#%;=?", "!#%;=?"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& e : examples) {
        EXPECT_EQ(html_escape(e.text), e.escaped) << "text: " << e.text;
    }
}

TEST(HiddenInputsTest, OneElementPerFieldInNameOrder) {
    // A field with an empty value gets no value attribute at all.
    const vesk::parameters fields = {{"n", "a\"b"}, {"empty", ""}, {"<x>", "1&2"}};
    EXPECT_EQ(hidden_inputs(fields, "  ", "\n"),
              "  <input type=\"hidden\" name=\"&lt;x&gt;\" value=\"1&amp;2\" />\n"
              "  <input type=\"hidden\" name=\"empty\" />\n"
              "  <input type=\"hidden\" name=\"n\" value=\"a&quot;b\" />\n");
}

TEST(HiddenInputsTest, EmptyFieldsGiveEmptyText) {
    EXPECT_EQ(hidden_inputs({}, "before", "after"), "");
}

TEST(FormFieldsTest, EncodeInNameOrderWhateverTheOrderOfSetting) {
    vesk::parameters fields;
    fields["b"] = "2";
    fields["a"] = "x y";
    EXPECT_EQ(vesk::encode_query(fields), "a=x%20y&b=2");
    // An empty value is written as the bare name, without '='.
    fields["k"] = "";
    EXPECT_EQ(vesk::encode_query(fields), "a=x%20y&b=2&k");
}

}  // namespace
