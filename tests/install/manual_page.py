#!/usr/bin/python3
"""Checks the manual page: groff formats it without a warning (-ww, as man
and lintian run it), every section a reader looks for is there, and its
ORVIKA_CAMERA entries are the rows of the README's camera table, in order,
with the same words; QT_LOGGING_RULES names exactly the logging categories
the program's sources define; SYNOPSIS is the usage line of `orvika --help`
and OPTIONS lists the options --help lists, in its order, each saying what
--help says of it. --help runs without a display.
Usage: manual_page.py MANUAL_PAGE README SOURCE_DIR PROGRAM"""
import os
import pathlib
import re
import subprocess
import sys

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES", "SEE ALSO"]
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


def section(roff, name):
    return roff.split(f"\n.SH {name}\n", 1)[1].split("\n.SH ", 1)[0]


def rendered(line):
    """What a roff line shows: a font macro's arguments, run together for
    the alternating ones (.BR, .RI …), one space apart for .B and .I."""
    macro, _, rest = line.partition(" ")
    arguments = [a.strip('"') for a in re.findall(r'"[^"]*"|\S+', rest)] if macro.startswith(".") else [line]
    joined = " ".join(arguments) if macro in (".B", ".I") or not macro.startswith(".") else "".join(arguments)
    return joined.replace("\\-", "-")


def help_of(program):
    """The usage line and the (names, text) of each option --help lists."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    run = subprocess.run([program, "--help"], capture_output=True, text=True, env=env)
    if run.returncode or run.stderr:
        sys.exit(f"FAIL: {program} --help: status {run.returncode}, stderr {run.stderr!r}")
    lines = run.stdout.splitlines()
    usage = lines[0].removeprefix("Usage: ")
    options = []
    for line in lines:
        match = re.match(r"^  +((?:-\w, )?--[\w-]+)  +(\S.*)$", line)
        if match:
            options.append((match.group(1).split(", "), match.group(2)))
    return usage, options


def manual_options(roff):
    """(names, text) of each .TP entry of OPTIONS, up to its closing .PP."""
    entries = []
    for entry in section(roff, "OPTIONS").split(".PP\n", 1)[0].split(".TP\n")[1:]:
        tag, _, text = entry.partition("\n")
        entries.append((rendered(tag).split(", "), " ".join(text.split())))
    return entries


def same_text(help_text, manual_text):
    return help_text.rstrip(".").lower() == manual_text.rstrip(".").lower()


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
    usage, options = help_of(sys.argv[4])
    synopsis = " ".join(rendered(line) for line in section(roff, "SYNOPSIS").strip().splitlines())
    if synopsis != usage:
        failures.append(f"SYNOPSIS shows {synopsis!r}, --help's usage is {usage!r}")
    documented = manual_options(roff)
    print(f"--help: {usage!r}, options {[names for names, _ in options]}; OPTIONS {[names for names, _ in documented]}")
    if not options or [names for names, _ in documented] != [names for names, _ in options]:
        failures.append(f"OPTIONS lists {documented}, --help {options}")
    for (names, want), (_, have) in zip(options, documented):
        if not same_text(want, have):
            failures.append(f"OPTIONS says of {names[-1]} {have!r}, --help {want!r}")
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
