"""zntv2-sysop and the game folder as a Linux administrator meets them: commands that only
read on a folder they may only read, files made as root that stay the BBS user's, the door
telling why it cannot open its lock file, GNU command-line habits, JSON for any stored text."""
import fcntl
import json
import os
import pwd
import shutil
import stat
import tempfile
import time
from pathlib import Path

import pytest

import gamefiles as gf
from harness import DATA
from sysop_lib import CLOCK, JOHN, SYSOP, assert_usage_error, john, john_plays, sysop

READING = [["check"], ["players"], ["player", "1"], ["properties"], ["messages"], ["bulletin"],
           ["log"], ["players", "--json"], ["bulletin", "--json", "-"]]
AS_ROOT = os.geteuid() == 0


def nobody():
    entry = pwd.getpwnam("nobody")
    return entry.pw_uid, entry.pw_gid


def as_user(uid, gid):
    def drop():
        os.setgroups([])
        os.setgid(gid)
        os.setuid(uid)
    return drop


@pytest.fixture
def shared_folder():
    """A game folder another user can reach: pytest's own temporary folders are root's alone."""
    top = Path(tempfile.mkdtemp(prefix="zntv2-owner-", dir="/tmp"))
    top.chmod(0o755)
    folder = top / "game"
    folder.mkdir()
    shutil.copy(Path(DATA) / "ZNTV2.DAT", folder / "ZNTV2.DAT")
    yield folder
    shutil.rmtree(top, ignore_errors=True)


def listing(folder):
    """Every entry under the folder with its bytes (None for a folder) and its mode."""
    return {str(p.relative_to(folder)): (None if p.is_dir() else p.read_bytes(),
                                         p.stat().st_mode)
            for p in sorted(Path(folder).rglob("*"))}


def played_game(folder):
    gf.fresh_game(folder, players=[john()], seed=1)
    (folder / "ZNTV2.LOG").write_bytes(b"2026-01-05 10:00:00 Visit start: John Doe, local\n")


# --- reading needs no writing ------------------------------------------------------------
@pytest.mark.parametrize("lock_file", [True, False], ids=["lock file there", "no lock file"])
def test_reading_commands_work_on_a_folder_they_may_only_read(shared_folder, lock_file):
    played_game(shared_folder)
    if lock_file:
        (shared_folder / "ZNTV2.LCK").write_bytes(b"")
    for p in shared_folder.iterdir():
        p.chmod(0o644)
    shared_folder.chmod(0o555)  # nobody may write here; root can, so root runs as nobody
    before = listing(shared_folder)
    drop = as_user(*nobody()) if AS_ROOT else None
    for command in READING:
        done = sysop(shared_folder, *command, preexec_fn=drop, cwd="/tmp")
        assert done.code == 0, f"{command}: {done}"
        assert done.err == "", f"{command}: {done}"
    assert listing(shared_folder) == before, "a reading command created or changed something"
    shared_folder.chmod(0o755)


def test_reading_commands_share_the_folder_and_wait_for_a_step(game):
    gf.fresh_game(game, players=[john()], seed=1)
    with open(game / "ZNTV2.LCK", "a") as held:
        fcntl.flock(held, fcntl.LOCK_SH)  # another reader: no wait
        started = time.monotonic()
        assert sysop(game, "players").code == 0
        assert time.monotonic() - started < 3
        fcntl.flock(held, fcntl.LOCK_EX)  # a step under way: the reader waits, then is told
        busy = sysop(game, "players")
        assert busy.code == 3 and "a visit is running" in busy.err, busy


def test_a_folder_without_a_game_is_told_and_left_as_it_was(folder):
    before = listing(folder)
    for command in (["players"], ["player", "1"], ["properties"], ["messages"], ["bulletin"],
                    ["config", "--bbs-name", "X"]):
        done = sysop(folder, *command)
        assert done.code == 1, f"{command}: {done}"
        assert done.err == (f"zntv2-sysop {command[0]}: {folder} holds no Zentravo II game "
                            "(no ZNTV2.CFG); nothing was changed\n"), done
    assert listing(folder) == before, "no lock file or anything else left behind"


def test_a_change_left_half_made_needs_a_user_who_may_finish_it(shared_folder):
    played_game(shared_folder)
    (shared_folder / "ZNTV2.LCK").write_bytes(b"")
    (shared_folder / "ZNTV2.PLY.new").write_bytes(b"half")
    for p in shared_folder.iterdir():
        p.chmod(0o644)
    if not AS_ROOT:
        pytest.skip("needs root to run the tool as another user")
    before = listing(shared_folder)
    done = sysop(shared_folder, "players", preexec_fn=as_user(*nobody()), cwd="/tmp")
    assert done.code == 1 and "left half made" in done.err and "Permission denied" in done.err, \
        done
    assert listing(shared_folder) == before
    mended = sysop(shared_folder, "players")
    assert mended.code == 0 and not (shared_folder / "ZNTV2.PLY.new").exists(), mended


# --- who owns what -----------------------------------------------------------------------
@pytest.mark.skipif(not AS_ROOT, reason="giving files to another user needs root")
def test_root_leaves_every_file_to_the_folders_user(shared_folder, spawn):
    uid, gid = nobody()
    os.chown(shared_folder, uid, gid)
    shared_folder.chmod(0o775)
    os.chown(shared_folder / "ZNTV2.DAT", uid, gid)
    backups = shared_folder / "backups"
    johns = shared_folder.parent / "johns"  # a backup made elsewhere, root's own files
    johns.mkdir()
    shutil.copy(shared_folder / "ZNTV2.DAT", johns / "ZNTV2.DAT")
    gf.fresh_game(johns, players=[john()], seed=1)
    steps = [["install", "--bbs-name", "The Pit"], ["check"], ["config", "--bbs-name", "The Den"],
             ["reroll", "--yes"], ["backup", backups / "one"], ["restore", johns], ["repair"],
             ["check"]]
    for step in steps:
        done = sysop(shared_folder, *step, faketime=CLOCK)
        assert done.code == 0, f"{step}: {done}"
    made = [p for p in shared_folder.rglob("*")]
    assert {"ZNTV2.LCK", "ZNTV2.LOG", "ZNTV2.CFG", "ZNTV2.PLY", "backups"} <= {p.name for p in made}
    for p in made:
        st = p.stat()
        assert (st.st_uid, st.st_gid) == (uid, gid), f"{p} belongs to {st.st_uid}:{st.st_gid}"
        assert st.st_mode & stat.S_IWGRP, f"{p}: {stat.filemode(st.st_mode)}"

    door = spawn(JOHN, shared_folder, faketime=CLOCK, preexec_fn=as_user(uid, gid))
    door.expect_screen("[1ST & QOR]: ", timeout=15)
    door.send("q")
    door.expect("Do you want to exit?")
    door.send("y")
    assert door.wait() == 2, door.screen_text()


@pytest.mark.skipif(not AS_ROOT, reason="needs root to make a file another user cannot open")
def test_the_door_tells_why_it_cannot_open_its_lock_file(shared_folder):
    gf.fresh_game(shared_folder, players=[john()], seed=1)
    shared_folder.chmod(0o777)
    (shared_folder / "ZNTV2.LCK").write_bytes(b"")
    (shared_folder / "ZNTV2.LCK").chmod(0o644)  # root's, as an old root run left it
    (shared_folder / "ZNTV2.LOG").write_bytes(b"")
    (shared_folder / "ZNTV2.LOG").chmod(0o666)
    import subprocess
    from harness import BIN, _env
    done = subprocess.run([BIN] + JOHN, cwd=shared_folder, env=_env(None, CLOCK),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=30,
                          preexec_fn=as_user(*nobody()))
    told = b"ZNTV2 Error: ZNTV2.LCK can not be opened: Permission denied (the door runs as nobody)."
    assert done.returncode == 5, done
    assert told in done.stdout and done.stderr == told + b"\n", done
    log = (shared_folder / "ZNTV2.LOG").read_bytes().decode()
    assert "Fatal error: ZNTV2.LCK can not be opened: Permission denied (the door runs as " \
           "nobody)." in log, log


# --- the command line ----------------------------------------------------------------------
def numbered_log(folder, lines, last_end=b"\n"):
    body = b"".join(b"2026-01-05 10:00:%02d line %d\n" % (i % 60, i) for i in range(1, lines))
    (folder / "ZNTV2.LOG").write_bytes(body + b"2026-01-05 10:01:00 line %d" % lines + last_end)


@pytest.mark.parametrize("lines,asked,last_end", [
    (30, 5, b"\n"), (30, 1, b"\n"), (30, 30, b"\n"), (30, 29, b""), (3, 20, b"\n"), (25, None, b"\n"),
], ids=["5 of 30", "1 of 30", "all 30", "29, the last line unfinished", "more than there are",
        "20 unless told"])
def test_log_lines_prints_exactly_the_last_n(game, lines, asked, last_end):
    numbered_log(game, lines, last_end)
    args = ["log"] + ([] if asked is None else [f"--lines={asked}"])
    done = sysop(game, *args)
    want = min(lines, asked or 20)
    shown = done.out.splitlines()
    assert done.code == 0 and len(shown) == want, done
    assert [l.split()[-1] for l in shown] == [str(n) for n in range(lines - want + 1, lines + 1)]


def test_options_stand_anywhere_and_take_values_either_way(game, tmp_path):
    gf.fresh_game(game, players=[john()], seed=1)
    numbered_log(game, 8)
    elsewhere = {"cwd": tmp_path}
    forms = [
        [SYSOP, "players", "--json", "-d", game],
        [SYSOP, f"--dir={game}", "players", "--json"],
        [SYSOP, "--json", "players", "--dir", game],
        [SYSOP, f"-d{game}", "players", "--json"],
    ]
    import subprocess
    outs = [subprocess.run([str(a) for a in f], capture_output=True, **elsewhere) for f in forms]
    assert all(o.returncode == 0 for o in outs), outs
    assert len({o.stdout for o in outs}) == 1 and json.loads(outs[0].stdout)[0]["name"] == "Johnny"
    assert sysop(game, "log", "--lines", "3").out == sysop(game, "log", "--lines=3").out
    assert len(sysop(game, "log", "--lines=3").out.splitlines()) == 3


COMMAND_LINE_ERRORS = [
    (["--frobnicate"], None, "an unknown option before any command"),
    (["frobnicate"], None, "an unknown command"),
    (["players", "--csv"], "players", "an unknown option"),
    (["players", "--json=yes"], "players", "a value for an option that takes none"),
    (["log", "--lines=0"], "log", "no lines"),
    (["log", "--lines="], "log", "an empty value"),
    (["bulletin", "--json", "-", "--ascii", "-"], "bulletin", "two files on standard output"),
    (["-d"], None, "-d without its folder"),
]


@pytest.mark.parametrize("args,command,why", COMMAND_LINE_ERRORS,
                         ids=[e[2] for e in COMMAND_LINE_ERRORS])
def test_a_wrong_command_line_is_one_line_and_a_pointer(game, args, command, why):
    before = listing(game)
    argv = [SYSOP] + args
    import subprocess
    done = subprocess.run(argv, cwd=game, capture_output=True, text=True)

    class R:
        code, out, err = done.returncode, done.stdout, done.stderr
    assert_usage_error(R, command, why)
    assert listing(game) == before, why


def test_a_dash_is_standard_output(game, tmp_path):
    ranked = [gf.new_player("A One", "Early", cash=5000), gf.new_player("B Two", "Poor", cash=200)]
    gf.fresh_game(game, players=ranked, seed=3)
    web = sysop(game, "bulletin", "--json", "-", "--ascii", tmp_path / "top.asc")
    assert web.code == 0, web
    assert [e["name"] for e in json.loads(web.out)["top_ten"]] == ["Early", "Poor"]
    assert web.err == f"--ascii {tmp_path / 'top.asc'} written.\n", web
    assert not (game / "-").exists() and not (tmp_path / "-").exists()
    plain = sysop(game, "bulletin", "--ascii", "-")
    assert plain.code == 0 and "Early" in plain.out and "\r\n" in plain.out, plain


# --- JSON for any stored text ----------------------------------------------------------------
# Stored bytes (code page 437) and what a JSON reader must get back.
AWKWARD = [
    ('Say "Hi"', 'Say "Hi"'),
    ("back\\slash", "back\\slash"),
    ("bell\x07tab\x09", "bell\u2022tab\u25cb"),  # the PC's glyphs of its control codes
    ("Caf\x82 \xdb\xb0", "Café █░"),
    ("\x7f\x01end", "\u2302\u263aend"),
]


def test_json_holds_any_stored_text(game, tmp_path):
    players = [gf.new_player(f"Caller {i}", name, cash=1000 * (i + 1), property_count=1,
                             properties=[9 + i])
               for i, (name, _) in enumerate(AWKWARD)]
    props = {9 + i: gf.Property(name=name, owner=i + 1, land_price=1000)
             for i, (name, _) in enumerate(AWKWARD)}
    messages = [gf.Message()] + [gf.Message(gf.MSG_MESSAGE, 1, i + 1, name)
                                 for i, (name, _) in enumerate(AWKWARD)]
    gf.fresh_game(game, bbs_name='The "Pit" \\ \x82', players=players, properties=props,
                  messages=messages, seed=5)
    want = [text for _, text in AWKWARD]
    listed = json.loads(sysop(game, "players", "--json").out)
    assert [p["name"] for p in listed] == want
    assert [json.loads(sysop(game, "player", str(n), "--json").out)["name"]
            for n in range(1, len(want) + 1)] == want
    assert [p["name"] for p in json.loads(sysop(game, "properties", "--json").out)] == want
    assert [m["text"] for m in json.loads(sysop(game, "messages", "--json").out)] == want
    web = json.loads(sysop(game, "bulletin", "--json", "-").out)
    assert web["bbs_name"] == 'The "Pit" \\ é'
    assert sorted(e["name"] for e in web["top_ten"]) == sorted(want)


# --- the one-line install ------------------------------------------------------------------
def test_one_line_install_from_nothing_to_a_played_remote_call(tmp_path):
    """After cmake --install: the tool makes the folder, copies ZNTV2.DAT from share/zntv2 and
    prints the door entry; that entry, as printed, plays a caller; config renames the BBS."""
    import re
    import subprocess
    from harness import Caller, _env, free_port
    source, build = os.environ["ZNTV2_SOURCE"], os.environ["ZNTV2_BUILD"]
    prefix = tmp_path / "prefix"
    installed = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                               capture_output=True, timeout=300)
    assert installed.returncode == 0, installed
    game = tmp_path / "bbs" / "doors" / "zntv2"
    tool = [str(prefix / "bin/zntv2-sysop"), "-d", str(game)]
    done = subprocess.run(tool + ["install", "--bbs-name", "My BBS"], capture_output=True,
                          text=True, cwd=tmp_path, env=_env(None, CLOCK))
    assert done.returncode == 0, done
    assert (game / "ZNTV2.DAT").read_bytes() == (Path(source) / "data/ZNTV2.DAT").read_bytes()
    entry = re.search(r"^  DOOR32\.SYS:  (\S+) /D DROPFILE$", done.stdout, re.M)
    doorsys = re.search(r"^  DOOR\.SYS:    (\S+) /T DROPFILE$", done.stdout, re.M)
    assert entry and doorsys, done.stdout
    assert entry.group(1) == doorsys.group(1) == str(prefix / "bin/ZNTV2"), done.stdout
    assert f"(start-up folder {game})" in done.stdout, done.stdout

    renamed = subprocess.run(tool + ["config", "--bbs-name", "The New Pit"], capture_output=True,
                             text=True, env=_env(None, CLOCK))
    assert renamed.returncode == 0 and gf.read_config(game).bbs_name == "The New Pit", renamed

    drop = tmp_path / "node1" / "door32.sys"
    drop.parent.mkdir()
    drop.write_bytes(b"1\r\n0\r\n38400\r\nMy BBS\r\n1\r\nAnn Real\r\nAnnie\r\n20\r\n60\r\n1\r\n1\r\n")
    port = free_port()
    door = subprocess.Popen([entry.group(1), "/D", str(drop)], cwd=game,
                            env=_env({"COM1": f"listen:127.0.0.1:{port}"}, CLOCK),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    try:
        with Caller.connect(port) as caller:
            caller.expect(b"\x1b[6n")
            caller.answer_ansi()
            caller.expect(b"Do you wish to play? [Y/N]")
            caller.send(b"N")
            caller.expect(b"Now returning you to The New Pit...")
        assert door.wait(timeout=15) == 2, door.stderr.read()
    finally:
        door.kill()
        door.wait()
