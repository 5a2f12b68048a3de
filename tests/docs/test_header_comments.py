"""The API reference's input filter: which of a header's own comments become documentation."""
import importlib.util
import pathlib
import unittest

FILTER = pathlib.Path(__file__).resolve().parents[2] / 'docs' / 'api' / 'header_comments.py'
finder_result = importlib.util.spec_from_file_location('header_comments', FILTER)
header_comments = importlib.util.module_from_spec(finder_result)
finder_result.loader.exec_module(header_comments)

HEADER = '''\
#pragma once
// What the file is for,
// on two lines.
#include <string>

namespace vesk {

// A note on the next lines, not on one declaration.

// Joins texts.
// Two lines of it.
[[nodiscard]] std::string join(const char* open = "{", const char* close = "}");

// A class.
class VESK_API thing {
    // Private, before the label.
  public:
    // Makes one.
    thing();
    int size = 0;  // Bytes held.
    thing(int n);  // NOLINT: converts on purpose
    // Counts.
    int count() const {
        // How, not what: stays in the body.
        int n = 0;  // nor this
        return n;
    }
    struct part {
        // A field of a nested struct.
        int field;
    };
    template <typename T>
    T get() const {
        if (size > 0) {
            // Deep in a body.
        }
        return T{};
    }
    // After a body at class scope again.
    void reset();
};

// Before the closing brace of the namespace.
}  // namespace vesk
'''

# Line (from 1) -> the line the filter gives back; every other line stays as it is.
EXPECTED = {
    2: '/// @file vesk/text/thing.hpp What the file is for,',
    3: '/// on two lines.',
    10: '/// Joins texts.',
    11: '/// Two lines of it.',
    14: '/// A class.',
    18: '    /// Makes one.',
    20: '    int size = 0;  ///< Bytes held.',
    22: '    /// Counts.',
    29: '        /// A field of a nested struct.',
    39: '    /// After a body at class scope again.',
}


class HeaderCommentsTest(unittest.TestCase):
    def test_declaration_comments_become_documentation_and_nothing_else_changes(self):
        lines = HEADER.split('\n')
        out = header_comments.convert(lines, 'vesk/text/thing.hpp')
        self.assertEqual(len(out), len(lines), 'every line keeps its place')
        for number, (before, after) in enumerate(zip(lines, out), start=1):
            self.assertEqual(after, EXPECTED.get(number, before), f'line {number}: {before!r}')

    def test_markup_characters_show_as_typed_outside_code_spans(self):
        cases = [
            ('the "\\\\?\\" form of C:\\', 'the &quot;\\\\\\\\?\\\\&quot; form of C:\\\\'),
            ('user@host <folder> & co', 'user\\@host &lt;folder&gt; &amp; co'),
            ('`"\\x1b" <b>` stays, \\x1b does not', '`"\\x1b" <b>` stays, \\\\x1b does not'),
            ('an unclosed `span \\', 'an unclosed `span \\\\'),
        ]
        for text, shown in cases:
            self.assertEqual(header_comments.plain_text(text), shown, text)
        # Declaration comments pass through the same escaping.
        out = header_comments.convert(
            ['#pragma once', '// A "file".', '#include <string>', '// Takes "\\\\?\\".', 'int f();'],
            'vesk/a/b.hpp')
        self.assertEqual(out[1], '/// @file vesk/a/b.hpp A &quot;file&quot;.')
        self.assertEqual(out[3], '/// Takes &quot;\\\\\\\\?\\\\&quot;.')

    def test_a_header_without_an_opening_comment_documents_its_first_declaration(self):
        lines = ['#pragma once', '#include <string>', '', '// A count.', 'int count();']
        out = header_comments.convert(lines, 'vesk/a/b.hpp')
        self.assertEqual(out[3], '/// A count.')


if __name__ == '__main__':
    unittest.main()
