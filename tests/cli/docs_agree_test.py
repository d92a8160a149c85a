#!/usr/bin/env python3
"""A program's --help, its manual page and (for jwconvert) the README's options tables list the
same options, each with the same word ("-t, --to FORMAT"), and the same exit statuses, with the
same order of severity. Run by CTest:

    docs_agree_test.py --program PATH --man docs/PROGRAM.1 [--readme README.md]
"""

import argparse
import re
import subprocess
import sys

HELP_WIDTH = 80


def unroff(text):
    """The text a roff line shows: font changes dropped, escapes as the characters they stand for."""
    text = re.sub(r"\\f[BIRP]", "", text)
    return (text.replace("\\-", "-").replace("\\(en", "-").replace("\\ ", " ")
            .replace("\\\\", "\\"))


def macro_text(line):
    """What a .B, .BR, .BI ... line shows: its arguments, quoted or not, joined without spaces
    (the alternating fonts join them), or the line itself when it is no macro."""
    if not line.startswith("."):
        return unroff(line)
    macro, _, rest = line.partition(" ")
    words = re.findall(r'"([^"]*)"|(\S+)', rest)
    joined = [quoted or bare for quoted, bare in words]
    return unroff(("" if macro in (".BR", ".BI", ".IR", ".RB", ".IB", ".RI") else " ").join(joined))


def man_sections(path):
    """The manual page's sections: name -> lines."""
    sections, name = {}, None
    for line in open(path, encoding="utf-8").read().splitlines():
        if line.startswith(".SH "):
            name = line[4:].strip().strip('"')
            sections[name] = []
        elif name:
            sections[name].append(line)
    return sections


def man_tags(lines):
    """The tag lines of the .TP entries, as they show."""
    return [macro_text(lines[i + 1]) for i, line in enumerate(lines)
            if line == ".TP" and i + 1 < len(lines)]


def man_facts(path):
    sections = man_sections(path)
    options = man_tags(sections["OPTIONS"])
    codes = man_tags(sections["EXIT STATUS"])
    prose = " ".join(unroff(line) for line in sections["EXIT STATUS"] if not line.startswith("."))
    return options, codes, severity(prose)


def severity(text):
    """The codes after "most severe", in their order: "1, then 5, 4, 3" -> [1, 5, 4, 3]."""
    match = re.search(r"most severe[^.0-9]*([0-9][0-9, then]*)", text)
    return [int(code) for code in re.findall(r"[0-9]+", match.group(1))] if match else []


def help_facts(program):
    run = subprocess.run([program, "--help"], capture_output=True, text=True, check=True)
    lines = run.stdout.splitlines()
    too_wide = [line for line in lines if len(line) >= HELP_WIDTH]
    options, codes, in_exit = [], [], False
    for line in lines:
        if line == "Exit status:":
            in_exit = True
        elif in_exit:
            code = re.match(r"  ([0-9]+(?:, [0-9]+)*)(?:  |$)", line)
            if code:
                codes.append(code.group(1))
        else:
            option = re.match(r"  ( {4})?(-\S.*?)(?:  |$)", line)
            if option:
                options.append(option.group(2))
    return options, codes, severity(run.stdout), too_wide


def readme_facts(path):
    text = open(path, encoding="utf-8").read()
    options_part = text[text.index("\n## Options\n"):text.index("\n## Exit status\n")]
    exit_part = text[text.index("\n## Exit status\n"):]
    exit_part = exit_part[:exit_part.find("\n## ", 1)]
    options = [cell.replace("\\|", "|") for cell in
               re.findall(r"^\| `(-[^`]+)` \|", options_part, re.MULTILINE)]
    codes = re.findall(r"^\| ([0-9]+(?:, [0-9]+)*) \|", exit_part, re.MULTILINE)
    return options, codes, severity(exit_part)


def differences(what, listed):
    """The entries some of `listed` (name -> entries) have and others lack."""
    problems = []
    names = list(listed)
    for name in names:
        for other in names:
            missing = [entry for entry in listed[name] if entry not in listed[other]]
            if missing and name != other:
                problems.append(f"{what} in {name} but not in {other}: {', '.join(missing)}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--man", required=True)
    parser.add_argument("--readme")
    args = parser.parse_args()

    help_options, help_codes, help_order, too_wide = help_facts(args.program)
    man_options, man_codes, man_order = man_facts(args.man)
    options = {"--help": help_options, args.man: man_options}
    codes = {"--help": help_codes, args.man: man_codes}
    orders = {"--help": help_order, args.man: man_order}
    if args.readme:
        options[args.readme], codes[args.readme], orders[args.readme] = readme_facts(args.readme)

    problems = [f"--help line of {len(line)} columns: {line}" for line in too_wide]
    for name, listed in options.items():
        if len(listed) < 3:
            problems.append(f"{name}: found only {listed} as options; has its layout changed?")
        repeated = sorted({entry for entry in listed if listed.count(entry) > 1})
        if repeated:
            problems.append(f"{name} lists more than once: {', '.join(repeated)}")
    for name, listed in codes.items():
        if "0" not in listed:
            problems.append(f"{name}: found only {listed} as exit statuses; has its layout changed?")
    problems += differences("option", options)
    problems += differences("exit status", codes)
    if len({tuple(order) for order in orders.values()}) > 1:
        problems.append("the order of severity differs: " +
                        "; ".join(f"{name}: {order}" for name, order in orders.items()))
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
