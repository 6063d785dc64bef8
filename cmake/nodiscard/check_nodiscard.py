#!/usr/bin/env python3
"""Refuses a function that returns `std::expected` without `[[nodiscard]]`.

Every fallible operation returns `std::expected` and is `[[nodiscard]]`, so
that the compiler (with -Werror) refuses a call whose result is dropped.
`std::expected` itself is not marked, so each declaration must be; this check
makes the build fail on one that is not, instead of relying on memory.

    check_nodiscard.py PATH...

Each PATH is a C++ source or header, or a folder searched for them (.cpp,
.hpp, .h). Prints one line per unmarked declaration, in the compiler's
"file:line: error: ..." form, and exits with 1 when there is one.

What counts as returning `std::expected`: a return type written
`std::expected<...>`, or a name that a `using` (or `typedef`) in any of the
scanned files makes an alias of it, also after `->` in a trailing return
type. Every declaration at namespace or class scope is checked: free and
member functions, friends, virtual functions and their overrides, templates,
helpers in an anonymous namespace. An out-of-line definition of a member or
a qualified name (`Device::open`) is not, since its declaration carries the
attribute. Code inside function bodies (lambdas, local variables) is not
checked, nor a return type the compiler deduces (`auto` without `->`).
"""

from __future__ import annotations

import os
import re
import sys
from dataclasses import dataclass

SOURCE_SUFFIXES = (".cpp", ".hpp", ".h")
# Words that may stand before a function's return type.
SPECIFIERS = {
    "static",
    "inline",
    "virtual",
    "constexpr",
    "consteval",
    "friend",
    "explicit",
    "extern",
    "const",
    "volatile",
}
ACCESS = {"public", "private", "protected"}
# What may end a function's declarator just before its body.
BODY_AFTER = {")", "}", "{}", "const", "noexcept", "override", "final", "&", "&&", "mutable"}


@dataclass
class Token:
    text: str
    line: int


@dataclass
class Finding:
    path: str
    line: int
    name: str
    friend: bool = False

    def __str__(self) -> str:
        where = f"{self.path}:{self.line}: error: '{self.name}' returns std::expected"
        if self.friend:
            # The compiler ignores an attribute on a friend that is not a definition.
            return (
                f"{where}; declare it [[nodiscard]] outside the class too, since the "
                "attribute is ignored on a friend declaration"
            )
        return f"{where} but is not [[nodiscard]]; mark it so that a dropped result fails the build"


# ---- lexing ----------------------------------------------------------------------

_RAW_STRING = re.compile(r'(?:u8|u|U|L)?R"([^()\\ ]{0,16})\(')
_TOKEN = re.compile(
    r"""
    (?P<id>[A-Za-z_]\w*)
  | (?P<num>\.?\d(?:[\w.']|[eEpP][+-])*)
  | (?P<punct>::|->|&&|\|\||<=|>=|==|!=|\+\+|--|[-+*/%<>=!&|^~?:;,.(){}\[\]\#])
    """,
    re.VERBOSE,
)


def strip_code(text: str) -> str:
    """Comments, literals and preprocessor lines become blanks; the line
    breaks stay, so token lines stay right."""
    out = []
    i = 0
    n = len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if at_line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append("\n")
                    i += 2
                    continue
                i += 1
            continue
        at_line_start = False
        if c == "\n":
            out.append(c)
            at_line_start = True
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end) or " ")
            i = end
        elif (m := _RAW_STRING.match(text, i)) and (i == 0 or not _is_word(text[i - 1])):
            close = ")" + m.group(1) + '"'
            end = text.find(close, m.end())
            end = n if end < 0 else end + len(close)
            out.append('""' + "\n" * text.count("\n", i, end))
            i = end
        elif c == '"' or (c == "'" and not _in_number(text, i)):
            # A string or character literal (a digit separator is not one).
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def _is_word(c: str) -> bool:
    return c.isalnum() or c == "_"


def _in_number(text: str, i: int) -> bool:
    """Whether the quote at `i` separates digits (1'000, 0xFF'FF) rather than
    opening a character literal (u'x')."""
    j = i
    while j > 0 and (_is_word(text[j - 1]) or text[j - 1] in ".'"):
        j -= 1
    return j < i and text[j].isdigit()


def tokenize(text: str) -> list[Token]:
    tokens = []
    line = 1
    pos = 0
    code = strip_code(text)
    for m in _TOKEN.finditer(code):
        line += code.count("\n", pos, m.start())
        pos = m.start()
        tokens.append(Token(m.group(0), line))
    return tokens


# ---- reading declarations ----------------------------------------------------------


def skip_balanced(tokens: list[Token], i: int) -> int:
    """The index after the bracket that closes the one at `i` ((, [, { or <)."""
    pairs = {"(": ")", "[": "]", "{": "}", "<": ">"}
    opener = tokens[i].text
    closer = pairs[opener]
    depth = 0
    while i < len(tokens):
        t = tokens[i].text
        if opener == "<":
            if t in ("(", "[", "{"):
                i = skip_balanced(tokens, i)
                continue
            if t == "<":
                depth += 1
            elif t == ">":
                depth -= 1
            elif t == ">>":
                depth -= 2
            elif t in (";", "{", "}"):
                return i  # not a template argument list after all
        else:
            if t == opener:
                depth += 1
            elif t == closer:
                depth -= 1
        i += 1
        if depth <= 0:
            return i
    return i


def aliases_in(tokens: list[Token]) -> set[str]:
    """Names that `using X = std::expected<...>` or `typedef std::expected<...> X` declare."""
    names = set()
    for i, t in enumerate(tokens):
        if t.text == "using" and i + 2 < len(tokens) and tokens[i + 2].text == "=":
            if starts_expected(tokens, i + 3, set()):
                names.add(tokens[i + 1].text)
        elif t.text == "typedef" and starts_expected(tokens, i + 1, set()):
            j = skip_type(tokens, i + 1)
            if j < len(tokens) and re.match(r"[A-Za-z_]", tokens[j].text):
                names.add(tokens[j].text)
    return names


def starts_expected(tokens: list[Token], i: int, aliases: set[str]) -> bool:
    """Whether a type naming `std::expected` (or an alias of it) starts at `i`."""
    words = []
    if i < len(tokens) and tokens[i].text == "::":
        i += 1
    while i < len(tokens) and re.match(r"[A-Za-z_]", tokens[i].text):
        words.append(tokens[i].text)
        if i + 1 < len(tokens) and tokens[i + 1].text == "::":
            i += 2
        else:
            break
    if words[-2:] == ["std", "expected"]:
        return True
    return bool(words) and words[-1] in aliases


def skip_type(tokens: list[Token], i: int) -> int:
    """The index after a (possibly qualified, possibly templated) type name at `i`."""
    if i < len(tokens) and tokens[i].text == "::":
        i += 1
    while i < len(tokens) and re.match(r"[A-Za-z_]", tokens[i].text):
        i += 1
        if i < len(tokens) and tokens[i].text == "<":
            i = skip_balanced(tokens, i)
        if i < len(tokens) and tokens[i].text == "::":
            i += 1
        else:
            break
    return i


def strip_prefix(head: list[Token]) -> tuple[list[Token], bool]:
    """The head without its template header, attributes, access labels and
    specifiers in front of the type, and whether one attribute was nodiscard."""
    nodiscard = False
    i = 0
    while i < len(head):
        t = head[i].text
        if t == "[" and i + 1 < len(head) and head[i + 1].text == "[":
            end = skip_balanced(head, i)
            if any(x.text == "nodiscard" for x in head[i:end]):
                nodiscard = True
            i = end
        elif t == "template" and i + 1 < len(head) and head[i + 1].text == "<":
            i = skip_balanced(head, i + 1)
        elif t == "requires":
            # A requires-clause: up to the return type, which the caller finds.
            i += 1
            while i < len(head) and head[i].text != "std" and head[i].text != "auto":
                i = skip_balanced(head, i) if head[i].text in ("(", "[", "<") else i + 1
        elif t in ACCESS and i + 1 < len(head) and head[i + 1].text == ":":
            i += 2
        elif t in SPECIFIERS:
            i += 1
        else:
            break
    return head[i:], nodiscard


def declared_function(head: list[Token], aliases: set[str]) -> Token | None:
    """The name token of the function `head` declares when it returns
    `std::expected`; None for anything else."""
    rest, _ = strip_prefix(head)
    if not rest:
        return None
    if starts_expected(rest, 0, aliases):
        i = skip_type(rest, 0)
        found = function_name(rest, i)
        return found[0] if found else None
    if rest[0].text == "auto":
        found = function_name(rest, 1)
        if not found:
            return None
        # The parameters, then the qualifiers, then `->` and the type.
        i = skip_balanced(rest, found[1])
        while i < len(rest) and rest[i].text != "->":
            i = skip_balanced(rest, i) if rest[i].text in ("(", "[", "{") else i + 1
        if i < len(rest) and starts_expected(rest, i + 1, aliases):
            return found[0]
    return None


def function_name(rest: list[Token], i: int) -> tuple[Token, int] | None:
    """The unqualified declarator name at `i` and the index of the parameter
    list that follows it; None for a variable, a data member or a qualified
    name (an out-of-line definition, whose declaration carries the attribute)."""
    if i >= len(rest):
        return None
    if rest[i].text == "operator":
        j = i + 1
        if j < len(rest) and rest[j].text == "(":
            j += 2  # operator()
        while j < len(rest) and rest[j].text != "(":
            j += 1
        return (rest[i], j) if j < len(rest) else None
    if not re.match(r"[A-Za-z_]", rest[i].text):
        return None
    j = i + 1
    if j < len(rest) and rest[j].text == "::":
        return None
    if j < len(rest) and rest[j].text == "<":
        j = skip_balanced(rest, j)  # an explicit specialization
    if j >= len(rest) or rest[j].text != "(":
        return None
    return rest[i], j


def check_tokens(path: str, tokens: list[Token], aliases: set[str]) -> list[Finding]:
    findings: list[Finding] = []
    marked: set[str] = set()
    friends: list[Token] = []

    def check(head: list[Token], definition: bool) -> None:
        name = declared_function(head, aliases)
        if name is None:
            return
        if not definition and any(t.text == "friend" for t in head):
            friends.append(name)
        elif strip_prefix(head)[1]:
            marked.add(name.text)
        else:
            findings.append(Finding(path, name.line, name.text))

    def declarations(i: int, end_at_brace: bool) -> int:
        """Reads the declarations of a namespace or class body from `i`; returns
        the index after its closing brace (or the end)."""
        head: list[Token] = []
        while i < len(tokens):
            t = tokens[i].text
            if t == "}" and end_at_brace:
                return i + 1
            if t == ";":
                check(head, definition=False)
                head = []
                i += 1
            elif t in ("(", "["):
                j = skip_balanced(tokens, i)
                head.extend(tokens[i:j])
                i = j
            elif t == ":" and len(head) == 1 and head[0].text in ACCESS:
                head = []
                i += 1
            elif t == "{":
                kind = scope_kind(head)
                if kind == "scope":
                    head = []
                    i = declarations(i + 1, True)
                elif kind == "body":
                    check(head, definition=True)
                    head = []
                    i = skip_balanced(tokens, i)
                else:  # an enum's list, a brace initializer: part of the declaration
                    j = skip_balanced(tokens, i)
                    head.append(Token("{}", tokens[i].line))
                    i = j
            else:
                head.append(tokens[i])
                i += 1
        return i

    declarations(0, False)
    # A friend needs a marked declaration of its own outside the class.
    findings += [Finding(path, t.line, t.text, friend=True) for t in friends if t.text not in marked]
    return sorted(findings, key=lambda f: f.line)


def scope_kind(head: list[Token]) -> str:
    """What a `{` after `head` opens: "scope" (namespace, class, linkage
    block), "body" (a function's) or "part" (of the declaration)."""
    rest, _ = strip_prefix(head)
    words = []  # outside parentheses and brackets: a default argument's `=` does not count
    i = 0
    while i < len(rest):
        if rest[i].text in ("(", "["):
            j = skip_balanced(rest, i)
            words += [rest[i].text, rest[j - 1].text]
            i = j
        elif rest[i].text == "operator":
            words.append("operator")  # an operator's name (operator=) is no initializer
            i += 2
        else:
            words.append(rest[i].text)
            i += 1
    if not words or words[0] == "namespace" or (words[0] == "extern" and len(words) == 1):
        return "scope"
    if words[0] in ("class", "struct", "union"):
        return "part" if "(" in words or "=" in words else "scope"
    if words[0] == "enum" or "=" in words:
        return "part"
    last = words[-1]
    if last in BODY_AFTER or "->" in words:
        return "body"
    return "part"


# ---- files -------------------------------------------------------------------------


def sources(paths: list[str]) -> list[str]:
    found = []
    for p in paths:
        if os.path.isdir(p):
            for folder, dirs, files in os.walk(p):
                dirs[:] = sorted(d for d in dirs if not d.startswith("."))
                found += [os.path.join(folder, f) for f in sorted(files) if f.endswith(SOURCE_SUFFIXES)]
        else:
            found.append(p)
    return found


def check_files(paths: list[str]) -> list[Finding]:
    tokenized = {}
    for path in sources(paths):
        with open(path, encoding="utf-8", errors="replace") as f:
            tokenized[path] = tokenize(f.read())
    aliases = set()
    for tokens in tokenized.values():
        aliases |= aliases_in(tokens)
    findings = []
    for path, tokens in tokenized.items():
        findings += check_tokens(path, tokens, aliases)
    return findings


def main(argv: list[str]) -> int:
    if not argv:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        print("usage: check_nodiscard.py PATH...", file=sys.stderr)
        return 2
    findings = check_files(argv)
    for finding in findings:
        print(finding)
    if findings:
        print(f"{len(findings)} function(s) return std::expected without [[nodiscard]]")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
