#!/usr/bin/env python3
"""The nodiscard check against small sources: what it must refuse, and what
it must let pass."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_nodiscard  # noqa: E402


def flagged(source: str) -> list[str]:
    tokens = check_nodiscard.tokenize(source)
    aliases = check_nodiscard.aliases_in(tokens)
    return [f.name for f in check_nodiscard.check_tokens("x.hpp", tokens, aliases)]


# Each row: what it shows, the source, the names the check refuses.
REFUSED = [
    ("a free function", "std::expected<int, E> parse(std::string_view text);", ["parse"]),
    ("a global qualification", "::std::expected<int, E> parse();", ["parse"]),
    ("a static member", "struct S { static std::expected<S, E> open(); };", ["open"]),
    ("a pure virtual member", "class I {\npublic:\n    virtual std::expected<void, E> run() = 0;\n};",
     ["run"]),
    ("an override", "struct D : I { std::expected<void, E> run() override; };", ["run"]),
    ("a member template", "struct S { template <size_t N> std::expected<int, E> take(); };",
     ["take"]),
    ("a template",
     "template <class T, class U = std::vector<T>>\nstd::expected<T, E> read(U u);", ["read"]),
    ("a helper in an anonymous namespace",
     "namespace {\nstd::expected<int, E> helper(int a = {}) {\n    return a;\n}\n}  // namespace",
     ["helper"]),
    ("a nested namespace", "namespace a::b {\ninline std::expected<int, E> f() { return 1; }\n}",
     ["f"]),
    ("an alias", "using Result = std::expected<int, E>;\nResult load();", ["load"]),
    ("an alias template",
     "template <class T>\nusing R = std::expected<T, E>;\ntemplate <class T>\nR<T> f();", ["f"]),
    ("a qualified alias", "namespace n { typedef std::expected<int, E> R; }\nn::R f();", ["f"]),
    ("a trailing return type", "auto make(int a) const -> std::expected<int, E>;", ["make"]),
    ("a trailing return type with a body",
     "auto make() -> std::expected<int, E> {\n    return 1;\n}", ["make"]),
    ("a reference-qualified member with a body",
     "struct S {\n    std::expected<int, E> get() const& { return 1; }\n};", ["get"]),
    ("a member after a constructor with an initializer list",
     "struct S {\n    S() : a_{1}, b_(2) {}\n    std::expected<int, E> f();\n    int a_, b_;\n};",
     ["f"]),
    ("a member after an operator=",
     "struct S {\n    S& operator=(S&&) noexcept { return *this; }\n"
     "    std::expected<int, E> f();\n};",
     ["f"]),
    ("a call operator", "struct F { std::expected<int, E> operator()(int) const; };", ["operator"]),
    ("a hidden friend", "struct S { friend std::expected<int, E> f(S) { return 1; } };", ["f"]),
    ("a friend with no declaration outside",
     "struct S { friend std::expected<int, E> f(S); };", ["f"]),
    ("after an access label", "class C {\nprivate:\n    std::expected<int, E> f();\n};", ["f"]),
    ("after an enum and a brace initializer",
     "struct S {\n    enum class K { A, B };\n    int x{3};\n    std::expected<int, E> f();\n};",
     ["f"]),
    ("after a character literal that is a quote",
     "char q() { return u'\"'; }\nstd::expected<int, E> f();", ["f"]),
    ("each declaration of several", "std::expected<int, E> a();\n[[nodiscard]] std::expected<int, E> b();\n"
     "std::expected<int, E> c();", ["a", "c"]),
]

PASSED = [
    ("a marked free function", "[[nodiscard]] std::expected<int, E> parse();"),
    ("a marked static member", "struct S { [[nodiscard]] static std::expected<S, E> open(); };"),
    ("a marked virtual", "struct I { [[nodiscard]] virtual std::expected<void, E> run() = 0; };"),
    ("a marked template", "template <class T>\n[[nodiscard]] std::expected<T, E> read();"),
    ("an attribute with a reason", "[[nodiscard(\"why\")]] std::expected<int, E> f();"),
    ("an attribute among others", "[[maybe_unused, nodiscard]] std::expected<int, E> f();"),
    ("a marked trailing return type", "[[nodiscard]] auto make() -> std::expected<int, E>;"),
    ("an out-of-line member definition",
     "std::expected<int, E> S::open(int a) {\n    return a;\n}"),
    ("a data member", "struct S { std::expected<int, E> value; std::expected<int, E> v{1}; };"),
    ("a variable", "const std::expected<int, E> kFailed = std::unexpected(E{});"),
    ("a parameter", "void check(const std::expected<int, E>& r);"),
    ("a reference to one", "struct S { const std::expected<int, E>& result() const; };"),
    ("a function type in a template argument",
     "using F = std::function<std::expected<int, E>()>;\nF make();\n"
     "std::optional<std::expected<int, E>> g();"),
    ("another library's expected", "tl::expected<int, E> f();"),
    ("local variables and lambdas in a body",
     "void g() {\n    std::expected<int, E> r = f();\n"
     "    auto l = []() -> std::expected<int, E> { return 1; };\n"
     "    std::expected<int, E> h(r);\n}"),
    ("a lambda at namespace scope",
     "inline const auto kMake = [](int a) -> std::expected<int, E> { return a; };"),
    ("comments and strings",
     "// std::expected<int, E> f();\n/* std::expected<int, E> g(); */\n"
     "const char* s = \"std::expected<int, E> h();\";\n"
     "const char* r = R\"x(std::expected<int, E> i();)x\";"),
    ("a preprocessor line", "#define DECLARE std::expected<int, E> f();\n"),
    ("a friend declared marked outside",
     "struct S { friend std::expected<int, E> f(S); };\n[[nodiscard]] std::expected<int, E> f(S);"),
    ("a conversion operator", "struct S { operator std::expected<int, E>() const; };"),
]


class CheckNodiscard(unittest.TestCase):
    def test_refuses_an_unmarked_declaration(self):
        for what, source, names in REFUSED:
            with self.subTest(what):
                self.assertEqual(flagged(source), names, source)

    def test_lets_marked_declarations_and_everything_else_pass(self):
        for what, source in PASSED:
            with self.subTest(what):
                self.assertEqual(flagged(source), [], source)

    def test_findings_name_the_file_and_line(self):
        findings = check_nodiscard.check_tokens(
            "a/b.hpp", check_nodiscard.tokenize("\n\nstd::expected<int, E>\nparse();"), set())
        self.assertEqual(len(findings), 1)
        self.assertTrue(str(findings[0]).startswith("a/b.hpp:4: error: 'parse' returns"),
                        str(findings[0]))

    def test_an_alias_in_one_file_counts_in_another(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "result.hpp"), "w") as f:
                f.write("using Outcome = std::expected<int, E>;\n")
            with open(os.path.join(folder, "user.cpp"), "w") as f:
                f.write("#include \"result.hpp\"\nOutcome run();\n")
            with open(os.path.join(folder, "notes.txt"), "w") as f:
                f.write("std::expected<int, E> not_a_source();\n")
            findings = check_nodiscard.check_files([folder])
            self.assertEqual([(os.path.basename(f.path), f.line, f.name) for f in findings],
                             [("user.cpp", 2, "run")])

    def test_the_command_fails_on_a_finding_and_passes_without(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_nodiscard.py")
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "a.hpp")
            with open(source, "w") as f:
                f.write("std::expected<int, E> parse();\n")
            run = subprocess.run([sys.executable, script, folder], capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertIn(f"{source}:1: error: 'parse' returns std::expected", run.stdout)
            with open(source, "w") as f:
                f.write("[[nodiscard]] std::expected<int, E> parse();\n")
            run = subprocess.run([sys.executable, script, folder], capture_output=True, text=True)
            self.assertEqual((run.returncode, run.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
