"""The Linux install: cmake --install into a temporary prefix, the man pages through the
linter, the Debian package, and a build with the tests turned off and no GoogleTest."""
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

SOURCE = Path(os.environ["ZNTV2_SOURCE"])
BUILD = Path(os.environ["ZNTV2_BUILD"])
MAN_PAGES = ["ZNTV2.1", "SERLATCH.1", "zntv2-sysop.1"]


def run(argv, timeout=600, **kw):
    done = subprocess.run([str(a) for a in argv], capture_output=True, timeout=timeout, **kw)
    assert done.returncode == 0, f"{argv}: exit {done.returncode}\n{done.stdout.decode()}\n" \
                                 f"{done.stderr.decode()}"
    return done.stdout.decode()


def expected_files():
    guides = sorted(p.name for p in (SOURCE / "docs").glob("*-guide.md"))
    assert "sysop-guide.md" in guides
    return ({f"bin/{p}" for p in ("ZNTV2", "SERLATCH", "zntv2-sysop")}
            | {"share/zntv2/ZNTV2.DAT", "share/zntv2/install-xtrn.ini",
               "share/zntv2/zntv2-league@.service", "share/zntv2/zntv2-league@.timer"}
            | {f"share/doc/zntv2/{n}" for n in ["ZNTV2.SWT", "SERLATCH.DOC"] + guides}
            | {f"share/man/man1/{m}" for m in MAN_PAGES})


def test_install_puts_every_file_in_its_place(tmp_path):
    prefix = tmp_path / "prefix"
    run(["cmake", "--install", BUILD, "--prefix", prefix])
    installed = {str(p.relative_to(prefix)) for p in prefix.rglob("*") if p.is_file()}
    assert expected_files() <= installed, sorted(expected_files() - installed)
    assert all(p.startswith(("bin/", "share/")) for p in installed), sorted(installed)
    assert (prefix / "share/zntv2/ZNTV2.DAT").read_bytes() == (SOURCE / "data/ZNTV2.DAT").read_bytes()
    for program in ("ZNTV2", "SERLATCH", "zntv2-sysop"):
        assert os.access(prefix / "bin" / program, os.X_OK), program
    version = run([prefix / "bin/zntv2-sysop", "--version"])
    assert version.startswith("zntv2-sysop (Zentravo II v")


@pytest.mark.parametrize("page", MAN_PAGES)
def test_man_page_passes_the_linter(page):
    if not shutil.which("mandoc"):
        pytest.skip("mandoc is not installed (run_tests.sh installs it)")
    path = SOURCE / "docs/man" / page
    done = subprocess.run(["mandoc", "-T", "lint", "-W", "warning", str(path)], capture_output=True)
    assert (done.returncode, done.stdout, done.stderr) == (0, b"", b""), done
    text = re.sub(".\b", "", run(["mandoc", "-T", "ascii", path]))  # no overstrike
    version = re.search(r'GAME_VERSION = "(v[^"]+)"', (SOURCE / "util/program.h").read_text())
    th = next(l for l in path.read_text().splitlines() if l.startswith(".TH "))
    assert f"Zentravo II {version.group(1)}" in th, f"{page} names another version: {th}"
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "SEE ALSO"):
        assert section in text, f"{page}: no {section}"


def rendered(page):
    return re.sub(".\b", "", run(["mandoc", "-T", "utf8", SOURCE / "docs/man" / page]))


@pytest.mark.parametrize("page", MAN_PAGES)
def test_man_page_renders_without_broken_lines(page):
    """A synopsis written across macro lines can break where man fills: "log [--lines" on one
    line and "n] Show..." on the next. No rendered line leaves a bracket open."""
    if not shutil.which("mandoc"):
        pytest.skip("mandoc is not installed (run_tests.sh installs it)")
    for number, line in enumerate(rendered(page).splitlines(), 1):
        assert line.count("[") == line.count("]"), f"{page} line {number}: {line!r}"


def test_man_pages_cover_what_the_programs_take():
    """Taken from the sources: every drop-file switch, line kind, line option and environment
    variable of the door; every command, -d/--dir and each exit status of the tool."""
    if not shutil.which("mandoc"):
        pytest.skip("mandoc is not installed (run_tests.sh installs it)")
    door = rendered("ZNTV2.1")
    flat = " ".join(door.split())  # words as read, wherever a line was filled
    cmdline = (SOURCE / "door/cmdline.cpp").read_text()
    letters = re.findall(r"\{'([A-Z])', \"[^\"]+\", \"([A-Z0-9.]+)\"", cmdline)
    assert len(letters) >= 9, letters
    for letter, file in letters:
        assert re.search(rf"\b{letter} \({re.escape(file)}", flat), f"/{letter} ({file})"
    setting = (SOURCE / "platform/line_setting.cpp").read_text()
    kinds = re.search(r"known: (listen:[^,]*?), or a device path", setting).group(1).split()
    # The layers' options are LINE_LAYERS's rows ({"telnet", "offer", ...}), the rest a list.
    options = re.search(r'known:" \+ known \+ " ([^)]*)\)', setting).group(1).split()
    rows = re.findall(r'^    \{"([a-z0-9]+)", (?:"([a-z0-9]+)"|nullptr),', setting, re.M)
    for name, variant in rows:
        options += [f",{name}"] + ([f",{name}={variant}"] if variant else [])
    assert ",telnet=offer" in options and ",utf8=auto" in options, options
    variables = set(re.findall(r'getenv\("([A-Z0-9_]+)"\)', "".join(
        p.read_text() for p in SOURCE.glob("*/*.cpp")))) | {"ZNTV2_TIME"}
    for word in kinds + options + sorted(variables) + ["COM1", "/L", "--help", "--version"]:
        assert word in flat, f"ZNTV2(1) does not mention {word}"
    for code in ("0", "1", "2", "3", "5"):
        assert re.search(rf"^ {{7}}{code}\s", door, re.M), f"ZNTV2(1): exit status {code}"

    tool = rendered("zntv2-sysop.1")
    tool_flat = " ".join(tool.split())
    commands = re.findall(r'^    \{"([a-z]+)", "', (SOURCE / "sysop/main.cpp").read_text(), re.M)
    assert {"install", "config", "check", "log"} <= set(commands), commands
    for command in commands:
        assert re.search(rf"^ {{7}}{command}\b", tool, re.M), f"zntv2-sysop(1): {command}"
    for word in ("-d folder", "--dir=folder", "--option=value", "Try 'zntv2-sysop --help'."):
        assert word in tool_flat, f"zntv2-sysop(1) does not mention {word}"
    for code in ("0", "1", "2", "3"):
        assert re.search(rf"^ {{7}}{code}\s", tool, re.M), f"zntv2-sysop(1): exit status {code}"


def test_debian_package_holds_the_install(tmp_path):
    if not shutil.which("dpkg-deb"):
        pytest.skip("dpkg-deb is not installed")
    run(["cpack", "-G", "DEB", "--config", BUILD / "CPackConfig.cmake", "-B", tmp_path])
    debs = list(tmp_path.glob("*.deb"))
    assert len(debs) == 1, list(tmp_path.iterdir())
    listing = run(["dpkg-deb", "-c", debs[0]])
    for path in sorted(expected_files()):
        assert f"./usr/{path}" in listing, f"{path} not in the package\n{listing}"
    fields = run(["dpkg-deb", "-f", debs[0], "Package", "Version", "Section"])
    assert "Package: zntv2" in fields and "Section: games" in fields, fields
    for page in MAN_PAGES:
        assert f"./usr/share/man/man1/{page}.gz" in listing, f"{page} is not compressed"
    for doc in ("copyright", "changelog.gz"):
        assert f"./usr/share/doc/zntv2/{doc}" in listing, doc
    if not shutil.which("lintian"):
        pytest.skip("lintian is not installed (run_tests.sh installs it)")
    checked = subprocess.run(["lintian", "--fail-on", "error", "--no-tag-display-limit",
                              str(debs[0])], capture_output=True, text=True, timeout=600)
    errors = [l for l in checked.stdout.splitlines() if l.startswith("E:")]
    assert checked.returncode == 0 and not errors, checked.stdout + checked.stderr


def test_the_package_staging_leaves_cmake_install_plain(tmp_path):
    """The compressed pages and the changelog are the package's: a plain install keeps pages
    man reads as they are, and makes no /usr/games link."""
    prefix = tmp_path / "prefix"
    run(["cmake", "--install", BUILD, "--prefix", prefix])
    assert (prefix / "share/man/man1/ZNTV2.1").read_bytes() == (SOURCE / "docs/man/ZNTV2.1").read_bytes()
    assert (prefix / "share/doc/zntv2/copyright").exists()
    assert not (prefix / "games").exists()


def test_builds_and_installs_with_testing_off_and_no_googletest(tmp_path):
    build = tmp_path / "build"
    run(["cmake", "-S", SOURCE, "-B", build, "-DBUILD_TESTING=OFF",
         "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DCMAKE_BUILD_TYPE=Release"])
    run(["cmake", "--build", build, "-j4"], timeout=900)
    for program in ("ZNTV2", "SERLATCH", "zntv2-sysop"):
        assert (build / program).exists(), program
    assert not (build / "tests").exists(), "no test was configured"
    prefix = tmp_path / "prefix"
    run(["cmake", "--install", build, "--prefix", prefix])
    installed = {str(p.relative_to(prefix)) for p in prefix.rglob("*") if p.is_file()}
    assert expected_files() <= installed
