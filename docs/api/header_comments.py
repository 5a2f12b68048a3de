#!/usr/bin/env python3
r"""Doxygen's input filter for vesk's public headers: prints the header with its own comments
turned into documentation comments, so that the headers keep plain // comments and the API
reference is still made from them.

  header_comments.py HEADER

What becomes documentation, at namespace and class scope only (comments inside function bodies
stay as they are):
- the comment after "#pragma once": the file's description;
- a run of whole-line comments directly above a declaration (no blank line, preprocessor line
  or access label between them): the declaration's description;
- a comment at the end of a declaration's line: that declaration's description, unless it is a
  NOLINT note for the linter.
The comments are plain text, so outside `code spans` the characters Doxygen would read as
markup are written as what they stand for: a backslash, "@", quotes and angle brackets show as
typed (a Windows path's "\\?\C:\" included). Every line keeps its place, so Doxygen's line
numbers are the header's own.
"""
import re
import sys

# A statement that opens a scope of declarations when it reaches its "{".
SCOPE_START = re.compile(
    r'\s*(template\s*<.*>\s*)?((inline\s+)?namespace|class|struct|union|enum)\b|\s*extern\s+"C"')
COMMENT_LINE = re.compile(r'^(\s*)//(?!/)\s?(.*)$')
TRAILING = re.compile(r'^(?P<code>.*?;|.*?\{\s*\}|.*?,)(?P<space>\s*)//(?!/)\s?(?P<text>.*)$')
ACCESS_LABEL = re.compile(r'^\s*(public|protected|private)\s*:')


# What Doxygen reads as markup in plain text, and how it is written to show as typed.
MARKUP = {'\\': '\\\\', '@': '\\@', '"': '&quot;', '<': '&lt;', '>': '&gt;', '&': '&amp;'}


def plain_text(text):
    """The comment text with Doxygen's markup characters escaped outside `code spans`."""
    parts = text.split('`')
    # Even pieces lie outside code spans; an unclosed span is plain text too.
    closed = len(parts) % 2 == 1
    out = []
    for i, part in enumerate(parts):
        inside = i % 2 == 1 and (closed or i < len(parts) - 1)
        out.append(part if inside else ''.join(MARKUP.get(c, c) for c in part))
    return '`'.join(out)


def doc_line(indent, marker, text):
    return f'{indent}{marker} {plain_text(text)}'.rstrip()


def strip_literals(line):
    """The line without string and character literals and without a trailing comment."""
    line = re.sub(r'"(\\.|[^"\\])*"', '""', line)
    line = re.sub(r"'(\\.|[^'\\])*'", "''", line)
    return line.split('//', 1)[0]


def convert(lines, name):
    out = list(lines)
    # Scope kinds on the brace stack: True where declarations live (namespace, class, enum),
    # False inside a function body or an initializer.
    stack = []
    statement = ''
    pending = []  # indices of the whole-line comment run just read at declaration scope
    file_comment_done = False
    seen_pragma = False

    def at_declaration_scope():
        return all(stack)

    for i, line in enumerate(lines):
        comment = COMMENT_LINE.match(line)
        if comment and at_declaration_scope():
            pending.append(i)
            continue
        stripped = line.strip()
        if pending:
            run = pending
            pending = []
            if seen_pragma and not file_comment_done:
                # The header's opening comment describes the file.
                file_comment_done = True
                first = COMMENT_LINE.match(lines[run[0]])
                out[run[0]] = doc_line(first.group(1), f'/// @file {name}', first.group(2))
                for j in run[1:]:
                    m = COMMENT_LINE.match(lines[j])
                    out[j] = doc_line(m.group(1), '///', m.group(2))
            elif (stripped and not stripped.startswith('#') and not stripped.startswith('}')
                  and not ACCESS_LABEL.match(line)):
                for j in run:
                    m = COMMENT_LINE.match(lines[j])
                    out[j] = doc_line(m.group(1), '///', m.group(2))
        if stripped.startswith('#pragma once'):
            seen_pragma = True
            continue
        if stripped.startswith('#'):
            file_comment_done = file_comment_done or seen_pragma
            continue
        if stripped:
            file_comment_done = file_comment_done or seen_pragma

        if at_declaration_scope():
            trailing = TRAILING.match(line)
            if trailing and not trailing.group('text').startswith('NOLINT'):
                out[i] = (f"{trailing.group('code')}{trailing.group('space')}"
                          f"///< {plain_text(trailing.group('text'))}").rstrip()

        if ACCESS_LABEL.match(line):
            statement = ''
            continue
        code = strip_literals(line)
        for ch in code:
            if ch == '{':
                stack.append(bool(SCOPE_START.match(statement)) and at_declaration_scope())
                statement = ''
            elif ch == '}':
                if stack:
                    stack.pop()
                statement = ''
            elif ch == ';':
                statement = ''
            else:
                statement += ch
        statement += ' '
    return out


def main():
    path = sys.argv[1]
    with open(path, encoding='utf-8') as header:
        lines = header.read().split('\n')
    # The file's name as its includers write it, from the last "vesk/" folder of its path.
    name = path.replace('\\', '/')
    name = name[name.rfind('vesk/'):] if 'vesk/' in name else name
    sys.stdout.write('\n'.join(convert(lines, name)))


if __name__ == '__main__':
    main()
