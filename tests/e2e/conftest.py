"""Fixtures of the end-to-end tests: a game folder per test and doors that never outlive it."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).parent))

import gamefiles  # noqa: E402
import harness  # noqa: E402


@pytest.fixture
def folder(tmp_path):
    """An empty game folder with ZNTV2.DAT in it (not installed)."""
    return harness.game_dir(tmp_path)


@pytest.fixture
def game(folder):
    """An installed game with no players yet; tests add players with gamefiles."""
    gamefiles.fresh_game(folder, seed=1)
    return folder


@pytest.fixture
def spawn():
    """spawn(args, cwd, **kw) -> a running Door; every door is killed at the end of the test."""
    doors = []

    def start(args, cwd, **kw):
        door = harness.Door(args, cwd, **kw)
        doors.append(door)
        return door

    yield start
    for door in doors:
        door.close()


@pytest.fixture
def small_disk_of(tmp_path):
    """small_disk_of("40k") -> a folder on a file system of that size, or a skip where this
    machine cannot mount one; unmounted at the end of the test."""
    mounts = []

    def mount(size):
        where = tmp_path / f"small-{len(mounts)}"
        where.mkdir()
        if os.geteuid() != 0 or not shutil.which("mount"):
            pytest.skip("mounting a small file system needs root")
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(where)],
                              capture_output=True)
        if done.returncode != 0:
            pytest.skip(f"cannot mount a small file system: {done.stderr!r}")
        mounts.append(where)
        return where

    yield mount
    for where in mounts:
        subprocess.run(["umount", str(where)], capture_output=True)
