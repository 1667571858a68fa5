"""The README's two commands on a machine that really has none of cmake, make, g++ or
GoogleTest: a minimal Debian made by debootstrap from the mirror this machine's apt uses.

There a sysop's copy of the source runs ./play.sh on a terminal, which must install what
building needs with the real apt-get, build the door without GoogleTest and reach the game's
first local screen; a second copy of the same bare system runs ./run_tests.sh up to its first
build, which must have installed every package the script lists.

Each command enters its system with chroot inside a private mount namespace: the /dev and
/proc it mounts there end with the namespace and are never seen outside it, so nothing is left
mounted whatever happens, and the systems are deleted at the end without crossing into a mount.
Needs root and the mirror; an unreachable mirror is a failure, since run_tests.sh needs it too."""
import fnmatch
import io
import os
import re
import shutil
import signal
import subprocess
import urllib.request
from pathlib import Path

import pexpect
import pytest

SOURCE = Path(os.environ["ZNTV2_SOURCE"])
SUITE = "bookworm"  # Debian 12, the system the README's commands are for
HOME = "/root/zentravo"  # where the sysop unpacks the source on the bare machine
BUILD_TOOLS = ["cmake", "make", "g++"]
GTEST_HEADERS = "/usr/include/gtest"

# Enter the system at $1 and run the bash script $2 there, in the environment of a root login.
PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
ENTER = ('mount --rbind /dev "$1/dev" && mount -t proc proc "$1/proc" && '
         f'exec chroot "$1" /usr/bin/env -i PATH={PATH} HOME=/root TERM=xterm LANG=C.UTF-8 '
         '/bin/bash -c "$2"')


def inside(root, script):
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c", ENTER, "enter",
            str(root), script]


def run_inside(root, script):
    return subprocess.run(inside(root, script), capture_output=True, text=True, timeout=120)


def apt_mirror(suite):
    """The first URI that this machine's apt fetches `suite` from (one-line and deb822 files)."""
    apt = Path("/etc/apt")
    files = [apt / "sources.list"] + sorted((apt / "sources.list.d").glob("*.list")) + \
        sorted((apt / "sources.list.d").glob("*.sources"))
    for path in files:
        if not path.is_file():
            continue
        text = path.read_text(errors="replace")
        if path.suffix == ".sources":
            for stanza in re.split(r"\n\s*\n", text):
                fields = {}
                for line in stanza.splitlines():
                    key, sep, value = line.partition(":")
                    if sep and not line.startswith(("#", " ", "\t")):
                        fields[key.strip().lower()] = value.split()
                if ("deb" in fields.get("types", []) and suite in fields.get("suites", [])
                        and fields.get("enabled", ["yes"]) != ["no"] and fields.get("uris")):
                    return fields["uris"][0].rstrip("/")
        else:
            for line in text.splitlines():
                words = re.sub(r"\[[^]]*\]", " ", line.split("#")[0]).split()
                if len(words) >= 3 and words[0] == "deb" and words[2] == suite:
                    return words[1].rstrip("/")
    return None


def source_ignored():
    """What .gitignore keeps out of the source (build folders, local-game, caches), and .git."""
    patterns = [".git"] + [p.strip() for p in (SOURCE / ".gitignore").read_text().splitlines()
                           if p.strip() and not p.startswith("#")]

    def ignore(folder, names):
        out = set()
        for name in names:
            is_dir = os.path.isdir(os.path.join(folder, name))
            for pattern in patterns:
                only_dirs = pattern.endswith("/")
                if fnmatch.fnmatch(name, pattern.rstrip("/")) and (is_dir or not only_dirs):
                    out.add(name)
        return out
    return ignore


def mounts_under(root):
    """Mount points at or below root as this process's namespace sees them."""
    found = []
    for line in Path("/proc/self/mountinfo").read_text().splitlines():
        point = re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), line.split()[4])
        if point == str(root) or point.startswith(f"{root}/"):
            found.append(point)
    return found


def kill_processes_in(root):
    """Whatever the test started that still runs chrooted in root (an interrupted build)."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            where = os.readlink(f"/proc/{pid}/root")
        except OSError:
            continue
        if where == str(root) or where.startswith(f"{root}/"):
            try:
                os.kill(int(pid), signal.SIGKILL)
            except ProcessLookupError:
                pass


def spawn_inside(root, script, log):
    argv = inside(root, script)
    child = pexpect.spawn(argv[0], argv[1:], timeout=60, dimensions=(25, 80))
    child.logfile_read = log
    return child


def transcript(log):
    return log.getvalue().decode("utf-8", "replace")[-4000:]


def fail_dialogue(what, err, log):
    pytest.fail(f"{what} on the bare machine: {type(err).__name__}\n{transcript(log)}",
                pytrace=False)


@pytest.fixture
def bare_systems(tmp_path):
    """Two copies of one freshly made minimal Debian, each with the source in HOME."""
    if os.geteuid() != 0:
        pytest.skip("making a bare Debian with debootstrap and entering it with chroot needs root")
    if os.environ.get("ZNTV2_SANITIZE"):
        pytest.skip("the bare machine builds its own plain door; the plain build's run covers it")
    if not shutil.which("debootstrap") or not shutil.which("unshare"):
        pytest.fail("debootstrap and unshare are needed (./run_tests.sh installs debootstrap)")
    mirror = apt_mirror(SUITE)
    if mirror is None:
        pytest.fail(f"no Debian mirror for {SUITE} in /etc/apt/sources.list or sources.list.d")
    try:
        urllib.request.urlopen(f"{mirror}/dists/{SUITE}/InRelease", timeout=30).close()
    except OSError as err:
        pytest.fail(f"the Debian mirror {mirror} cannot be reached ({err}); this test makes its "
                    "bare machine from it, as run_tests.sh installs from it", pytrace=False)
    roots = [tmp_path / "bare", tmp_path / "bare-tests"]
    try:
        # debootstrap mounts /proc and /sys in the new system while it works: in a namespace of
        # its own they go with it even when it is killed half way.
        extra = ["--include=ca-certificates"] if mirror.startswith("https:") else []
        made = subprocess.run(["unshare", "--mount", "--propagation", "private", "debootstrap",
                               "--variant=minbase", *extra, SUITE, str(roots[0]), mirror],
                              capture_output=True, text=True, timeout=900)
        assert made.returncode == 0, f"debootstrap from {mirror} failed:\n{made.stdout[-3000:]}" \
                                     f"\n{made.stderr[-3000:]}"
        shutil.copytree(SOURCE, roots[0] / HOME.lstrip("/"), symlinks=True,
                        ignore=source_ignored())
        subprocess.run(["cp", "-a", str(roots[0]), str(roots[1])], check=True)
        yield roots
    finally:
        left = []
        for root in roots:
            kill_processes_in(root)
            left += mounts_under(root)
        for point in reversed(left):
            subprocess.run(["umount", "--recursive", "--lazy", point])
        for root in roots:
            if not mounts_under(root):
                subprocess.run(["rm", "-rf", "--one-file-system", str(root)])
        assert not left, f"mounts were left under the bare systems: {left}"


def test_play_sh_and_run_tests_sh_install_build_and_play_on_a_bare_debian(bare_systems):
    bare, bare_tests = bare_systems
    # The machine really lacks them: no program on PATH, no GoogleTest headers.
    before = run_inside(bare, f"command -v {' '.join(BUILD_TOOLS)} c++ gcc; "
                              f"test -e {GTEST_HEADERS} && echo {GTEST_HEADERS}; true")
    assert before.returncode == 0 and before.stdout == "", before

    log = io.BytesIO()
    child = spawn_inside(bare, f"cd {HOME} && exec ./play.sh", log)
    try:
        child.expect_exact(f"play.sh: installing {' '.join(BUILD_TOOLS)}".encode(), timeout=60)
        child.expect_exact(b"Enter BBS name:", timeout=1500)  # apt-get and the build came first
        child.send(b"Bare BBS\r")
        child.expect_exact(b"Return interrupt to system when game finished?")
        child.send(b"N")
        child.expect_exact(b"Do you wish to play? [Y/N]")
        child.send(b"N")
        child.expect(pexpect.EOF)
    except pexpect.ExceptionPexpect as err:
        fail_dialogue("./play.sh", err, log)
    finally:
        child.close(force=True)
    text = log.getvalue().decode("utf-8", "replace")
    assert child.exitstatus == 0, transcript(log)
    for tool in BUILD_TOOLS:
        assert re.search(rf"Setting up {re.escape(tool)} \(", text), f"apt-get set up no {tool}"
    assert "GoogleTest (libgtest-dev) not found" in text
    after = run_inside(bare, f"command -v {' '.join(BUILD_TOOLS)}; test ! -e {GTEST_HEADERS}")
    assert after.returncode == 0 and len(after.stdout.split()) == len(BUILD_TOOLS), after
    home = bare / HOME.lstrip("/")
    assert (home / "build/ZNTV2").is_file() and not (home / "build/tests/unit_tests").exists()
    assert (home / "local-game/ZNTV2.CFG").is_file() and (home / "local-game/ZNTV2.DAT").is_file()

    # run_tests.sh on the other copy, as far as its first build: everything it lists installed.
    listed = re.search(r"^packages=\(([^)]*)\)", (SOURCE / "run_tests.sh").read_text(), re.M)
    packages = listed.group(1).split()
    log = io.BytesIO()
    child = spawn_inside(bare_tests, f"cd {HOME} && exec ./run_tests.sh", log)
    try:
        child.expect_exact(b"=== build (sanitizers: none) ===", timeout=1500)
    except pexpect.ExceptionPexpect as err:
        fail_dialogue("./run_tests.sh", err, log)
    finally:
        if child.isalive():
            os.killpg(child.pid, signal.SIGTERM)
        child.close(force=True)
    status = run_inside(bare_tests, "dpkg-query -W -f='${Package} ${Status}\\n' " +
                        " ".join(packages))
    installed = {line.split()[0] for line in status.stdout.splitlines()
                 if line.endswith("install ok installed")}
    assert installed == set(packages), f"not installed: {set(packages) - installed}\n{status}"
    assert (bare_tests / GTEST_HEADERS.lstrip("/")).is_dir()
