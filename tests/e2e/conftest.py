"""Fixtures of the end-to-end tests: a game folder per test and doors that never outlive it."""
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
