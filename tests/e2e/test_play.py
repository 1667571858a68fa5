"""./play.sh, the README's first command, on a machine that lacks what building needs: the
packages it finds missing are installed with apt-get (through sudo when not root), GoogleTest
is hidden from the build, and the door is built and the local visit played on a terminal.

The machine is faked as far as it must be: dpkg-query reports cmake, make and g++ missing and
apt-get and sudo only record what they were asked, since the build itself needs the real
compiler; GoogleTest is really gone, hidden by a mount namespace where the test runs as root.
test_bare_machine.py runs the same on a machine that really lacks all of them, as root only."""
import os
import shutil
from pathlib import Path

import pexpect
import pytest

SOURCE = Path(os.environ["ZNTV2_SOURCE"])
GTEST_PLACES = ["/usr/include/gtest", "/usr/lib/x86_64-linux-gnu/cmake/GTest"]
FAKES = {
    # Every package of the build is reported missing; anything else is asked of the real one.
    "dpkg-query": 'for a; do case $a in cmake|make|g++) exit 1;; esac; done\n'
                  'exec /usr/bin/dpkg-query "$@"\n',
    "apt-get": 'echo "apt-get $*" >> "$PLAY_CALLS"\n',
    "sudo": 'echo "sudo $*" >> "$PLAY_CALLS"\nexec "$@"\n',
    "id": '[ "$1" = -u ] && { echo 1000; exit 0; }\nexec /usr/bin/id "$@"\n',
}


def fake_machine(tmp_path):
    bin_dir = tmp_path / "fakebin"
    bin_dir.mkdir()
    for name, body in FAKES.items():
        path = bin_dir / name
        path.write_text("#!/bin/sh\n" + body)
        path.chmod(0o755)
    return bin_dir


def hidden_gtest(argv, tmp_path):
    """argv in a mount namespace where GoogleTest's headers and CMake files are empty folders."""
    if os.geteuid() != 0 or not shutil.which("unshare"):
        return None
    empty = tmp_path / "empty"
    empty.mkdir()
    mounts = "".join(f"mount --bind {empty} {p} && " for p in GTEST_PLACES if Path(p).is_dir())
    return ["unshare", "-m", "sh", "-c", f"{mounts}exec \"$0\" \"$@\""] + argv


def test_play_sh_installs_what_is_missing_builds_without_googletest_and_plays(tmp_path):
    calls = tmp_path / "calls"
    build = tmp_path / "build"
    game = tmp_path / "game"
    argv = hidden_gtest([str(SOURCE / "play.sh"), str(game)], tmp_path)
    if argv is None:
        pytest.skip("hiding GoogleTest needs root and unshare")
    env = dict(os.environ, PATH=f"{fake_machine(tmp_path)}:{os.environ['PATH']}",
               PLAY_CALLS=str(calls), PLAY_BUILD_DIR=str(build), LANG="C.UTF-8")
    child = pexpect.spawn(argv[0], argv[1:], env=env, timeout=900, encoding=None,
                          dimensions=(25, 80))
    log = bytearray()

    class Keep:
        def write(self, data):
            log.extend(data)

        def flush(self):
            pass
    child.logfile_read = Keep()
    child.expect_exact(b"Enter BBS name:", timeout=900)  # the build came first
    child.send(b"Play BBS\r")
    child.expect_exact(b"Return interrupt to system when game finished?")
    child.send(b"N")
    child.expect_exact(b"Do you wish to play? [Y/N]", timeout=60)
    child.send(b"N")
    child.expect(pexpect.EOF, timeout=60)
    child.close()
    text = bytes(log).decode("utf-8", "replace")
    assert child.exitstatus == 0, text[-3000:]
    assert calls.read_text().splitlines() == [
        "sudo apt-get update", "apt-get update",
        "sudo apt-get install -y --no-install-recommends cmake make g++",
        "apt-get install -y --no-install-recommends cmake make g++"], calls.read_text()
    assert "GoogleTest (libgtest-dev) not found" in text, "GoogleTest was not hidden"
    assert (build / "ZNTV2").exists() and not (build / "tests" / "unit_tests").exists()
    assert (game / "ZNTV2.CFG").exists() and (game / "ZNTV2.DAT").exists()

