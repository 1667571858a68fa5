"""The programs really installed, as a sysop installs them: `cmake --install` of the build
into /usr/local, or the Debian package the build makes, through dpkg. Both need root. What a
session installs is taken away again at its end, pass or fail; a lock on the machine keeps two
sessions (another build's tests too) from installing at once, and a note of what is installed
lets the next session take away what a killed one left behind."""
import fcntl
import json
import os
import re
import subprocess
import tempfile
from contextlib import contextmanager
from pathlib import Path

import pytest

SOURCE = Path(os.environ["ZNTV2_SOURCE"])
BUILD = Path(os.environ["ZNTV2_BUILD"])
GUIDES = [SOURCE / "docs" / "door-guide.md", SOURCE / "docs" / "sysop-guide.md"]
SOURCE_PREFIX = Path("/usr/local")  # cmake --install's default, as the guides name it
PACKAGE = "zntv2"
LOCK = Path("/run/lock/zntv2-tests-install.lock")
NOTE = Path("/var/tmp/zntv2-tests-installed.json")


def flat(text):
    return " ".join(text.split())


def guide_paths(guide):
    """What the guide says about where the programs are: (the package's bin folder as every
    entry writes it, the source install's, the package's door)."""
    text = flat(guide.read_text())
    package = re.search(r"The Debian package puts the programs in `(/[^`]+/)` "
                        r"\(the door is `(/[^`]+)`; `/usr/games/zntv2` is a link to it\)", text)
    source = re.search(r"A source install \(`cmake --install`, prefix `/usr/local` by default\) "
                       r"puts them in `(/[^`]+/)` instead: write `(/[^`]+)` where an entry "
                       r"says `(/[^`]+)`", text)
    assert package and source, f"{guide.name} does not say where the programs are"
    written, door = package.groups()
    source_bin, write, says = source.groups()
    assert door == written + "ZNTV2", door
    assert says == door and write == source_bin + "ZNTV2", (says, write)
    return written, source_bin, door


class Install:
    """One way the programs are installed, and the guides' entries as they read for it."""

    def __init__(self, kind):
        paths = {guide_paths(g) for g in GUIDES}
        assert len(paths) == 1, f"the guides name different paths: {paths}"
        (written, source_bin, door), = paths
        self.kind = kind
        self._written = written
        self.bin = Path(written if kind == "package" else source_bin)

    def entry(self, text):
        """The entry as the guides write it for this install: the package's as it stands; a
        source install's with the guides' one change of folder."""
        assert self._written + "ZNTV2" in text or self._written + "SERLATCH" in text, \
            f"the entry starts no installed program: {text!r}"
        assert "./ZNTV2" not in text, text
        if self.kind == "package":
            return text
        return text.replace(self._written, str(self.bin) + "/")

    def program(self, name):
        return self.bin / name

    def __repr__(self):
        return f"Install({self.kind})"


def run(argv, **kw):
    done = subprocess.run([str(a) for a in argv], capture_output=True, text=True, timeout=300,
                          **kw)
    assert done.returncode == 0, f"{argv}: exit {done.returncode}\n{done.stdout}\n{done.stderr}"
    return done.stdout


def package_installed():
    """Whether dpkg has the package's files on the machine (installed, or left half-way)."""
    done = subprocess.run(["dpkg-query", "-W", "-f", "${Status}", PACKAGE], capture_output=True,
                          text=True)
    state = done.stdout.split()[-1:] if done.returncode == 0 else []
    return state not in ([], ["not-installed"], ["config-files"])


def _take_away(note):
    """Removes what a note says was installed: the package, or the files and then the folders
    (deepest first, only when empty) of a source install."""
    if note["kind"] == "package":
        if package_installed():
            run(["dpkg", "-r", PACKAGE])
        assert not package_installed(), "dpkg -r left the package installed"
        return
    for name in note["files"]:
        path = Path(name)
        if path.is_symlink() or path.exists():
            path.unlink()
    for name in sorted(note["folders"], key=len, reverse=True):
        path = Path(name)
        if path.is_dir() and not any(path.iterdir()):
            path.rmdir()


def _noted(note):
    notes = json.loads(NOTE.read_text()) if NOTE.exists() else []
    NOTE.write_text(json.dumps(notes + [note]))


def _unnoted(kind):
    notes = [n for n in json.loads(NOTE.read_text()) if n["kind"] != kind]
    if notes:
        NOTE.write_text(json.dumps(notes))
    else:
        NOTE.unlink()


@contextmanager
def machine_lock():
    """Held for a whole session: no other session installs meanwhile, so a note left now is
    a killed session's, and what it names is taken away first."""
    if os.geteuid() != 0:
        pytest.skip("the installed programs' tests install into /usr and /usr/local, which "
                    "needs root (CI runs them as root)")
    with open(LOCK, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # blocks until the other session is done
        if NOTE.exists():
            for note in json.loads(NOTE.read_text()):
                _take_away(note)
            NOTE.unlink()
        yield


@contextmanager
def source_install():
    """cmake --install of the build into /usr/local, then every file it wrote and every folder
    it made taken away again."""
    # What it will write, found first in a private prefix: a file already on the machine is
    # never overwritten, and so never removed afterwards.
    with tempfile.TemporaryDirectory() as trial:
        run(["cmake", "--install", BUILD, "--prefix", trial])
        planned = {str(SOURCE_PREFIX / p.relative_to(trial))
                   for p in Path(trial).rglob("*") if not p.is_dir()}
    there = sorted(p for p in planned if os.path.lexists(p))
    if there:
        pytest.skip(f"{there[0]} is already on this machine; the installed programs' tests "
                    "install into /usr/local only where nothing of the game is")
    folders = {str(d) for p in planned for d in Path(p).parents
               if d.is_relative_to(SOURCE_PREFIX) and d != SOURCE_PREFIX and not d.exists()}
    note = {"kind": "source", "files": sorted(planned), "folders": sorted(folders)}
    _noted(note)
    try:
        run(["cmake", "--install", BUILD, "--prefix", SOURCE_PREFIX])
        manifest = set((BUILD / "install_manifest.txt").read_text().split())
        assert manifest == planned, sorted(manifest ^ planned)
        yield Install("source")
    finally:
        _take_away(note)
        _unnoted("source")


@contextmanager
def package_install(workdir):
    """The .deb the build makes (cpack, as the package is built) through dpkg -i, and dpkg -r
    at the end."""
    if package_installed():
        pytest.skip(f"the {PACKAGE} package is installed on this machine; the installed "
                    "programs' tests install and remove it themselves")
    if subprocess.run(["sh", "-c", "command -v dpkg && command -v dpkg-deb"],
                      capture_output=True).returncode != 0:
        pytest.skip("dpkg and dpkg-deb are needed to build and install the package")
    run(["cpack", "-G", "DEB", "--config", BUILD / "CPackConfig.cmake", "-B", workdir])
    debs = list(Path(workdir).glob("*.deb"))
    assert len(debs) == 1, list(Path(workdir).iterdir())
    _noted({"kind": "package"})
    try:
        run(["dpkg", "-i", debs[0]], env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})
        yield Install("package")
    finally:
        _take_away({"kind": "package"})
        _unnoted("package")


def door_fixture(*kinds):
    """A session fixture: the programs installed each of these ways in turn (the lock, from the
    session's install_lock fixture, held throughout)."""

    @pytest.fixture(scope="session", params=kinds)
    def door(request, install_lock, tmp_path_factory):
        if request.param == "source":
            with source_install() as install:
                yield install
        else:
            with package_install(tmp_path_factory.mktemp("deb")) as install:
                yield install

    return door


@pytest.fixture(scope="session")
def install_lock():
    with machine_lock():
        yield
