#!/usr/bin/python3
"""Checks the manual page: groff formats it without a warning (-ww, as man
and lintian run it), every section a reader looks for is there, and its
ORVIKA_CAMERA entries are the rows of the README's camera table, in order,
with the same words; QT_LOGGING_RULES names exactly the logging categories
the program's sources define.
Usage: manual_page.py MANUAL_PAGE README SOURCE_DIR"""
import os
import pathlib
import re
import subprocess
import sys

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES", "SEE ALSO"]
VARIABLES = ["ORVIKA_CAMERA", "QT_LOGGING_RULES", "QT_QPA_PLATFORM"]


def words(text):
    """The words of a table cell or a roff paragraph, without their markup:
    markdown's backticks, roff's font changes and escapes, a cross
    reference's section, the commas between examples."""
    text = re.sub(r"\\f[BIRP]", "", text)
    text = text.replace("\\-", "-").replace("\\&", "").replace("\\%", "").replace("…", "...")
    text = re.sub(r"\((\d)\)", "", text)
    text = text.replace("`", "").replace(",", " ")
    return " ".join(text.split())


def readme_rows(readme):
    """(value, driver 0) of each row of the table under '| value | driver 0 |'."""
    lines = readme.splitlines()
    start = next(i for i, line in enumerate(lines) if re.match(r"\|\s*value\s*\|", line))
    rows = []
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        rows.append((words(cells[0]), words(cells[1])))
    return rows


def manual_rows(roff):
    """(tag, text) of each .TP entry in the .RS block under ORVIKA_CAMERA."""
    block = roff.split(".B ORVIKA_CAMERA\n", 1)[1].split("\n.RS\n", 1)[1]
    depth, body = 1, []
    for line in block.splitlines():
        if line == ".RS":
            depth += 1
        elif line == ".RE":
            depth -= 1
            if depth == 0:
                break
        body.append(line)
    rows = []
    for entry in "\n".join(body).split(".TP\n")[1:]:
        tag, _, text = entry.partition("\n")
        tag = re.sub(r"^\.B ", "", tag)
        text = "\n".join(line for line in text.splitlines() if line not in (".RS", ".RE", ".EX", ".EE"))
        text = re.sub(r"^\.(B|BR|I|IR|RB) ", "", text, flags=re.M)
        text = text.replace('"', "")
        rows.append((words(tag), words(text)))
    return rows


def main():
    manual, readme = sys.argv[1], sys.argv[2]
    failures = []
    lint = subprocess.run(["groff", "-ww", "-z", "-man", "-Tutf8", manual],
                          capture_output=True, text=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
    if lint.returncode or lint.stderr:
        failures.append(f"groff -ww: {lint.stderr.strip() or lint.returncode}")
    roff = open(manual, encoding="utf-8").read()
    headings = re.findall(r'^\.SH "?([^"\n]+)"?$', roff, flags=re.M)
    if headings != SECTIONS:
        failures.append(f"sections {headings}, expected {SECTIONS}")
    for variable in VARIABLES:
        if f".B {variable}\n" not in roff.split(".SH ENVIRONMENT", 1)[-1].split(".SH FILES", 1)[0]:
            failures.append(f"ENVIRONMENT does not describe {variable}")
    defined = set()
    root = pathlib.Path(sys.argv[3])
    for source in root.glob("**/*.cpp"):
        if "build" not in source.relative_to(root).parts[0]:  # not a build folder's copy
            defined |= set(re.findall(r'Q_LOGGING_CATEGORY\(\w+, "([^"]+)"', source.read_text(errors="replace")))
    rules = roff.split(".B QT_LOGGING_RULES\n", 1)[1].split("\n.TP\n", 1)[0]
    named = set(re.findall(r"^\.B (orvika\.[a-z.]+)$", rules, flags=re.M))
    print("logging categories defined:", " ".join(sorted(defined)))
    if not defined or named != defined:
        failures.append(f"QT_LOGGING_RULES names {sorted(named)}, the sources define {sorted(defined)}")
    expected, found = readme_rows(open(readme, encoding="utf-8").read()), manual_rows(roff)
    for n in range(max(len(expected), len(found))):
        want = expected[n] if n < len(expected) else None
        have = found[n] if n < len(found) else None
        if want != have:
            failures.append(f"ORVIKA_CAMERA row {n + 1}: README {want}, manual page {have}")
    print(f"{len(found)} ORVIKA_CAMERA entries, {len(expected)} README rows")
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
