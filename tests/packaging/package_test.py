#!/usr/bin/env python3
"""What an installed Velqor is, checked on an install into a temporary DESTDIR and on the Debian
package made from the same build: the desktop entry and the AppStream metadata validate, the
icons are there at every size, the manual pages render, each completion loads in its shell and
offers every option that velqor-cli --help lists, and the package holds all of it.

With CI=true and as root, the package is also installed with apt, both programs are started from
PATH, and the package is removed again.

usage: package_test.py BUILD_DIR VERSION APP_ID
"""
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

BUILD, VERSION, APP_ID = sys.argv[1:4]
BUILD = os.path.abspath(BUILD)
del sys.argv[1:4]
PREFIX = "/usr"
CI = os.environ.get("CI") == "true"
ICON_SIZES = (16, 32, 48, 64, 128, 256, 512)

# What the package must hold, below the prefix.
INSTALLED = [
    "bin/velqor",
    "bin/velqor-cli",
    "share/applications/%s" % APP_ID,
    "share/metainfo/%s.metainfo.xml" % APP_ID,
    "share/icons/hicolor/scalable/apps/%s.svg" % APP_ID,
    *["share/icons/hicolor/%dx%d/apps/%s.png" % (n, n, APP_ID) for n in ICON_SIZES],
    "share/man/man1/velqor.1.gz",
    "share/man/man1/velqor-cli.1.gz",
    "share/bash-completion/completions/velqor-cli",
    "share/zsh/vendor-completions/_velqor-cli",
    "share/fish/vendor_completions.d/velqor-cli.fish",
    "share/doc/velqor/copyright",
    "share/doc/velqor/changelog.gz",
]


def run(args, **kwargs):
    kwargs.setdefault("timeout", 300)
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def require(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        raise unittest.SkipTest("not installed: %s (scripts/install-deps.sh installs it)"
                                % ", ".join(missing))


def help_options(help_text):
    """The options velqor-cli --help lists, read independently of the build step that writes the
    manual page and the completions: {name: [values]} with the values of an a|b|c argument."""
    options = {}
    for names, arg in re.findall(r"^  (--?[\w-]+(?:, --?[\w-]+)*)(?:[ =](\S+))?(?=\s)", help_text,
                                 re.M):
        for name in names.split(", "):
            options[name] = arg.split("|") if "|" in arg else []
    return options


def desktop_entry(path):
    entry = {}
    with open(path) as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                entry[key] = value
    return entry


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="velqor-install-")
        cls.root = os.path.join(cls.tmp, "root")
        env = dict(os.environ, DESTDIR=cls.root)
        result = run(["cmake", "--install", BUILD, "--prefix", PREFIX], env=env)
        if result.returncode != 0:
            raise RuntimeError("cmake --install failed:\n" + result.stdout + result.stderr)
        cls.usr = cls.root + PREFIX
        cls.help = run([os.path.join(cls.usr, "bin/velqor-cli"), "--help"], check=True).stdout
        cls.options = help_options(cls.help)
        assert "--format" in cls.options and "--help" in cls.options, cls.help

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.usr, relative)

    def test_install_holds_every_file(self):
        for relative in INSTALLED:
            self.assertTrue(os.path.isfile(self.path(relative)), relative)
        self.assertTrue(os.access(self.path("bin/velqor"), os.X_OK))
        self.assertTrue(os.access(self.path("bin/velqor-cli"), os.X_OK))

    def test_desktop_entry_validates_and_names_the_program(self):
        require("desktop-file-validate")
        path = self.path("share/applications/" + APP_ID)
        result = run(["desktop-file-validate", path])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # Hints are advice (two main categories are asked for); errors and warnings are not.
        problems = [line for line in (result.stdout + result.stderr).splitlines()
                    if "hint:" not in line]
        self.assertEqual(problems, [])
        entry = desktop_entry(path)
        self.assertEqual(entry["Name"], "Velqor")
        self.assertEqual(entry["Exec"], "velqor")
        self.assertEqual(entry["Categories"], "Utility;Network;")
        self.assertTrue(entry["Comment"])
        self.assertTrue(entry["Keywords"])
        # The window's WM_CLASS is the identifier (tests/shell/app_test.py checks the window).
        self.assertEqual(entry["StartupWMClass"], "app.velqor.desktop")
        self.assertEqual(entry["Icon"], APP_ID)

    def test_icon_is_in_the_hicolor_theme_at_every_size(self):
        icons = self.path("share/icons/hicolor")
        for n in ICON_SIZES:
            self.assertEqual(png_size("%s/%dx%d/apps/%s.png" % (icons, n, n, APP_ID)), (n, n))
        with open(os.path.join(icons, "scalable/apps/%s.svg" % APP_ID), "rb") as svg:
            with open(os.path.join(os.path.dirname(__file__), "../../ui/icon.svg"), "rb") as ui:
                self.assertEqual(svg.read(), ui.read())

    def test_metainfo_validates_with_the_release_of_this_version(self):
        require("appstreamcli")
        path = self.path("share/metainfo/%s.metainfo.xml" % APP_ID)
        result = run(["appstreamcli", "validate", "--no-net", path])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(path) as f:
            text = f.read()
        self.assertIn("<id>%s</id>" % APP_ID, text)
        self.assertIn('<launchable type="desktop-id">%s</launchable>' % APP_ID, text)
        self.assertRegex(text, r'<release version="%s" date="\d{4}-\d\d-\d\d"/>'
                         % re.escape(VERSION))

    def test_manual_pages_render_and_list_every_option(self):
        require("man")
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        pages = {}
        for name in ("velqor", "velqor-cli"):
            result = run(["man", "--warnings", "-l", self.path("share/man/man1/%s.1.gz" % name)],
                         env=env)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stderr, "", name)  # no groff warning
            pages[name] = result.stdout
        cli = pages["velqor-cli"]
        self.assertIn("velqor-cli - find the channel ID", cli)
        self.assertIn("velqor-cli %s" % VERSION, cli)
        for option in self.options:
            self.assertRegex(cli, r"(?m)^\s+(-\S+, )*%s\b" % re.escape(option))
        self.assertIn("EXIT STATUS", cli)
        self.assertIn("2 on a usage error", cli)
        self.assertIn("Velqor %s" % VERSION, pages["velqor"])

    def test_bash_completion_offers_every_option_and_the_format_values(self):
        require("bash")
        script = self.path("share/bash-completion/completions/velqor-cli")

        def complete(*words):
            shell = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); '
                     'fn=$(complete -p velqor-cli | sed -E "s/.*-F ([^ ]+).*/\\1/"); "$fn"; '
                     'printf "%s\\n" "${COMPREPLY[@]}"')
            result = run(["bash", "--norc", "--noprofile", "-c", shell, "bash", script,
                          "velqor-cli", *words])
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stderr, "")
            return set(result.stdout.split())

        self.assertEqual(complete("-"), set(self.options))
        for option, values in self.options.items():
            if values:
                self.assertEqual(complete(option, ""), set(values), option)
                self.assertEqual(complete(option, "=", ""), set(values), option)
        self.assertEqual(complete("@Google"), set())

    def test_zsh_completion_loads_with_every_option(self):
        require("zsh")
        folder = self.path("share/zsh/vendor-completions")
        shell = ('fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -D; '
                 'print -r -- "$_comps[velqor-cli]"; autoload +X _velqor-cli; '
                 'functions _velqor-cli')
        result = run(["zsh", "-f", "-c", shell, "zsh", folder],
                     env=dict(os.environ, HOME=self.tmp))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0], "_velqor-cli")
        body = "\n".join(lines[1:])
        for option, values in self.options.items():
            self.assertIn("'%s" % option, body)
            if values:
                self.assertIn("(%s)" % " ".join(values), body)

    def test_fish_completion_offers_every_option_and_the_format_values(self):
        require("fish")
        script = self.path("share/fish/vendor_completions.d/velqor-cli.fish")

        def complete(line):
            result = run(["fish", "--no-config", "-c",
                          'source $argv[1]; complete -C"$argv[2]"', script, line],
                         env=dict(os.environ, HOME=self.tmp))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stderr, "")
            return {line.split("\t")[0] for line in result.stdout.splitlines()}

        self.assertEqual(complete("velqor-cli -"), set(self.options))
        self.assertEqual(complete("velqor-cli @Google"), set())
        for option, values in self.options.items():
            if values:
                self.assertEqual(complete("velqor-cli %s " % option), set(values), option)


class Package(unittest.TestCase):
    """The Debian package, made with CPack from this build into a temporary folder."""

    @classmethod
    def setUpClass(cls):
        require("cpack", "dpkg-deb", "dpkg-shlibdeps")
        cls.tmp = tempfile.mkdtemp(prefix="velqor-package-")
        result = run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                      "-B", cls.tmp], cwd=cls.tmp)
        if result.returncode != 0:
            raise RuntimeError("cpack failed:\n" + result.stdout + result.stderr)
        debs = glob.glob(os.path.join(cls.tmp, "velqor_*.deb"))
        assert len(debs) == 1, os.listdir(cls.tmp)
        cls.deb = debs[0]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name], check=True).stdout.strip()

    def test_file_list_holds_what_is_installed(self):
        listing = run(["dpkg-deb", "-c", self.deb], check=True).stdout
        files = {line.split()[-1].lstrip(".") for line in listing.splitlines()}
        for relative in INSTALLED:
            self.assertIn("%s/%s" % (PREFIX, relative), files)
        # Every entry belongs to root, as dpkg expects of a package.
        owners = {line.split()[1] for line in listing.splitlines()}
        self.assertEqual(owners, {"root/root"})

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "velqor")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Section"), "utils")
        self.assertEqual(self.field("Priority"), "optional")
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+>$")
        description = self.field("Description").splitlines()
        self.assertEqual(description[0], "Find the channel ID behind any YouTube link")
        self.assertGreater(len(description), 3)  # and a long description
        # The libraries' packages come from dpkg-shlibdeps, not from a hand-kept list.
        depends = self.field("Depends")
        for package in ("libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libcurl4", "ca-certificates"):
            self.assertIn(package, depends)

    def test_lintian_reports_no_error(self):
        require("lintian")
        result = run(["lintian", "--fail-on", "error", self.deb], timeout=600)
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], result.stdout)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_apt_installs_starts_and_removes_it(self):
        if not CI or os.geteuid() != 0:
            self.skipTest("installs the package system-wide: only as root with CI=true")
        require("apt-get", "xvfb-run", "xwininfo")
        if run(["dpkg-query", "-W", "velqor"]).returncode == 0:
            self.skipTest("a velqor package is already installed here; it is left alone")
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        try:
            result = run(["apt-get", "install", "-y", "--no-install-recommends", self.deb],
                         env=env)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertEqual(shutil.which("velqor-cli"), "/usr/bin/velqor-cli")
            self.assertEqual(run(["velqor-cli", "--version"], cwd="/").stdout,
                             "velqor-cli %s\n" % VERSION)
            # The desktop program from PATH opens its window.
            home = os.path.join(self.tmp, "home")
            os.makedirs(home, exist_ok=True)
            script = ("velqor & pid=$!; found=1; for _ in $(seq 60); do "
                      "if xwininfo -root -tree | grep -q '\"Velqor\":'; then found=0; break; fi; "
                      "sleep 0.5; done; kill $pid; wait $pid; exit $found")
            result = run(["xvfb-run", "-a", "sh", "-c", script], cwd="/", timeout=120,
                         env=dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data",
                                  XDG_CACHE_HOME=home + "/cache", GDK_BACKEND="x11"))
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        finally:
            removed = run(["apt-get", "remove", "--purge", "-y", "velqor"], env=env)
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertFalse(os.path.exists("/usr/bin/velqor-cli"))
        self.assertFalse(os.path.exists("/usr/share/applications/" + APP_ID))


if __name__ == "__main__":
    unittest.main(verbosity=2)
