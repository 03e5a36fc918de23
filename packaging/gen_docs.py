#!/usr/bin/env python3
"""Build step: the manual pages, the shell completions and the package's changelog.

velqor-cli's manual page and its bash, zsh and fish completions are made from what the built
velqor-cli prints for --help and --version, so they cannot drift from the program: a new option
in the help text is in all four on the next build. A help line this script cannot read stops the
build rather than being left out.

  gen_docs.py cli VELQOR_CLI OUTDIR SUMMARY DATE
      OUTDIR/velqor-cli.1.gz, OUTDIR/velqor-cli (bash), OUTDIR/_velqor-cli (zsh),
      OUTDIR/velqor-cli.fish
  gen_docs.py desktop OUTDIR PROGRAM PRODUCT VERSION SUMMARY DATE DESCRIPTION_FILE
      OUTDIR/PROGRAM.1.gz, the desktop program's manual page
  gen_docs.py changelog OUTFILE PACKAGE VERSION DATE MAINTAINER
      the package's changelog.gz
"""
import datetime
import gzip
import os
import re
import subprocess
import sys

CLI = "velqor-cli"


class Option:
    def __init__(self, names, arg, text):
        self.names = names  # as the help lists them: "--format"; an alias as "-x, --long"
        self.arg = arg  # "text|csv|json", "SECONDS" or None
        self.text = text

    @property
    def choices(self):
        """The values of an argument written as a|b|c; None for a free argument."""
        return self.arg.split("|") if self.arg and "|" in self.arg else None


class Help:
    def __init__(self):
        self.usage = []  # the command lines, without "usage: "
        self.description = []  # paragraphs
        self.options = []
        self.sections = []  # (title, paragraph) after the options, e.g. "exit status"


OPTION_LINE = re.compile(r"^  (-\S.*?)(?:\s{2,}(\S.*))?$")
OPTION_NAME = re.compile(r"^(--?[A-Za-z0-9][A-Za-z0-9-]*)(?:[ =](\S+))?$")


def parse_help(text):
    """Reads the help text's blocks: usage lines, description paragraphs, then titled sections
    ("options:", "exit status:") whose lines are indented by two spaces."""
    help_ = Help()
    for block in text.strip("\n").split("\n\n"):
        lines = block.split("\n")
        if lines[0].startswith("usage: "):
            help_.usage = [line.strip() for line in [lines[0][len("usage: "):]] + lines[1:]]
        elif re.fullmatch(r"[a-z][a-z ]*:", lines[0]):
            title = lines[0][:-1]
            if title == "options":
                help_.options = parse_options(lines[1:])
            else:
                help_.sections.append((title, " ".join(line.strip() for line in lines[1:])))
        else:
            help_.description.append(" ".join(line.strip() for line in lines))
    if not help_.usage or not help_.options:
        sys.exit("gen_docs.py: the help text has no usage line or no options")
    return help_


def parse_options(lines):
    options = []
    for line in lines:
        match = OPTION_LINE.match(line)
        if match:
            names, arg = [], None
            for alias in match.group(1).split(", "):
                name = OPTION_NAME.match(alias)
                if not name:
                    sys.exit("gen_docs.py: cannot read the option %r" % line)
                names.append(name.group(1))
                arg = name.group(2) or arg
            options.append(Option(names, arg, match.group(2) or ""))
        elif line.startswith("    ") and options:
            options[-1].text = (options[-1].text + " " + line.strip()).strip()
        else:
            sys.exit("gen_docs.py: cannot read the help line %r" % line)
    return options


def run(binary, arg):
    return subprocess.run([binary, arg], check=True, capture_output=True, text=True).stdout


def write_gzip(path, text):
    """Compressed as Debian wants it: best compression, no name or time stamp inside."""
    with open(path, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as out:
            out.write(text.encode())


def write_text(path, text):
    with open(path, "w") as out:
        out.write(text)


# Manual pages (man(7) macros).


def roff(text):
    """Plain text as roff: backslashes and dashes escaped, no line read as a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\n".join("\\&" + line if line[:1] in (".", "'") else line for line in text.split("\n"))


def man_header(name, date, source, summary):
    return (".TH %s 1 %s \"%s\" \"User Commands\"\n.SH NAME\n%s \\- %s\n"
            % (roff(name.upper()), date, roff(source), roff(name), roff(summary)))


def lower_first(text):
    return text[:1].lower() + text[1:]


def cli_manual(help_, version_line, summary, date):
    page = [man_header(CLI, date, version_line.strip(), lower_first(summary) + ", from a terminal")]
    page.append(".SH SYNOPSIS\n.nf\n")
    for line in help_.usage:
        rest = line[len(CLI):] if line.startswith(CLI) else " " + line
        page.append("\\fB%s\\fR%s\n" % (roff(CLI), roff(rest)))
    page.append(".fi\n.SH DESCRIPTION\n")
    page.append(".PP\n".join(roff(p) + "\n" for p in help_.description))
    page.append(".SH OPTIONS\n")
    for option in help_.options:
        names = ", ".join("\\fB%s\\fR" % roff(n) for n in option.names)
        arg = " \\fI%s\\fR" % roff(option.arg) if option.arg else ""
        page.append(".TP\n%s%s\n%s\n" % (names, arg, roff(option.text)))
    for title, text in help_.sections:
        page.append(".SH \"%s\"\n%s\n" % (roff(title.upper()), roff(text)))
    page.append(".SH \"SEE ALSO\"\n\\fBvelqor\\fR(1)\n")
    return "".join(page)


def desktop_manual(program, product, version, summary, date, description):
    paragraphs = [p.replace("\n", " ") for p in description.strip().split("\n\n")]
    page = [man_header(program, date, "%s %s" % (product, version), lower_first(summary))]
    page.append(".SH SYNOPSIS\n\\fB%s\\fR\n.SH DESCRIPTION\n" % roff(program))
    page.append(".PP\n".join(roff(p) + "\n" for p in paragraphs))
    page.append(".PP\nThe program opens one window and takes no command\\-line options.\n")
    page.append(".SH \"SEE ALSO\"\n\\fB%s\\fR(1)\n" % roff(CLI))
    return "".join(page)


# Completions.


def bash_completion(help_):
    function = "_" + CLI.replace("-", "_")
    cases = []
    for option in help_.options:
        if option.arg:
            words = " ".join(option.choices or [])
            cases.append("    %s) COMPREPLY=($(compgen -W '%s' -- \"$cur\")); return ;;"
                         % ("|".join(option.names), words))
    names = " ".join(n for option in help_.options for n in option.names)
    return """# bash completion for %(cli)s; generated from %(cli)s --help.
%(function)s() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  # "--format=c" arrives as three words: --format, = and c.
  if [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD-2]}
  elif [[ $cur == = ]]; then
    cur=""
  fi
  case $prev in
%(cases)s
  esac
  COMPREPLY=()
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '%(names)s' -- "$cur"))
  fi
}
complete -F %(function)s %(cli)s
""" % {"cli": CLI, "function": function, "cases": "\n".join(cases), "names": names}


def zsh_quote(text):
    return text.replace("\\", "\\\\").replace("[", "\\[").replace("]", "\\]").replace(":", "\\:")


def zsh_completion(help_):
    specs = []
    for option in help_.options:
        text = zsh_quote(option.text)
        for name in option.names:
            if option.arg:
                action = "(%s)" % " ".join(option.choices) if option.choices else " "
                message = name.lstrip("-") if option.choices else option.arg.lower()
                # The value in the same word (--delay=1, -j4) or in the next one.
                joined = "=" if name.startswith("--") else "+"
                entry = "%s%s[%s]:%s:%s" % (name, joined, text, zsh_quote(message), action)
            else:
                entry = "%s[%s]" % (name, text)
            specs.append("  '%s'" % entry.replace("'", "'\\''"))
    specs.append("  '*:input: '")
    return "#compdef %s\n# zsh completion for %s; generated from %s --help.\n_arguments -s -S \\\n%s\n" % (
        CLI, CLI, CLI, " \\\n".join(specs))


def fish_quote(text):
    return "'%s'" % text.replace("\\", "\\\\").replace("'", "\\'")


def fish_completion(help_):
    lines = ["# fish completion for %s; generated from %s --help." % (CLI, CLI),
             "# Inputs are text (URLs, handles, IDs), never file names.",
             "complete -c %s -f" % CLI]
    for option in help_.options:
        parts = ["complete -c %s" % CLI]
        for name in option.names:
            parts.append("-l %s" % name[2:] if name.startswith("--") else "-s %s" % name[1:])
        if option.arg:
            parts.append("-x")
            if option.choices:
                parts.append("-a %s" % fish_quote(" ".join(option.choices)))
        parts.append("-d %s" % fish_quote(option.text))
        lines.append(" ".join(parts))
    return "\n".join(lines) + "\n"


def changelog(package, version, date, maintainer):
    day = datetime.datetime.strptime(date, "%Y-%m-%d")
    return "%s (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n" % (
        package, version, version, maintainer, day.strftime("%a, %d %b %Y 00:00:00 +0000"))


def main():
    mode, args = (sys.argv[1], sys.argv[2:]) if len(sys.argv) > 1 else ("", [])
    if mode == "cli" and len(args) == 4:
        binary, outdir, summary, date = args
        help_ = parse_help(run(binary, "--help"))
        write_gzip(os.path.join(outdir, CLI + ".1.gz"),
                   cli_manual(help_, run(binary, "--version"), summary, date))
        write_text(os.path.join(outdir, CLI), bash_completion(help_))
        write_text(os.path.join(outdir, "_" + CLI), zsh_completion(help_))
        write_text(os.path.join(outdir, CLI + ".fish"), fish_completion(help_))
    elif mode == "desktop" and len(args) == 7:
        outdir, program, product, version, summary, date, description_file = args
        with open(description_file) as f:
            description = f.read()
        write_gzip(os.path.join(outdir, program + ".1.gz"),
                   desktop_manual(program, product, version, summary, date, description))
    elif mode == "changelog" and len(args) == 5:
        outfile, package, version, date, maintainer = args
        write_gzip(outfile, changelog(package, version, date, maintainer))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
