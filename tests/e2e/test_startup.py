"""How the door starts: its usage text, the switch and drop-file errors, and the opening of
the line with the ANSI detection."""
import re

import pytest

import gamefiles
from harness import Caller, Door, free_port, game_dir, run

USAGE = (b"\nZentravo II v1.00c\n"
         b"------------------\n"
         b"ZNTV2.EXE /bbs [filename]\n  or\n"
         b"ZNTV2.EXE /L port remote firstname lastname\n\n"
         b"/bbs can assume of of the following:\n\n"
         b"/C  WILDCAT  (callinfo.bbs)    /R  RBBS     (dorinfo1.def)\n"
         b"/E  EAZIHOST (system.hst)      /S  SPITFIRE (sfdoors.dat)\n"
         b"/M  MILTON   (userinfo.txt)    /T  TAG/GAP  (door.sys)\n"
         b"/P  PCBOARD  (pcboard.sys)     /W  WWIV     (chain.txt)\n"
         b"/D  DOOR32   (door32.sys)\n\n"
         b"If a file name is not specified in the second argument, the\n"
         b"default file will be used.\n\n"
         b"For more information see ZNTV2.SWT.\n\n")

INVALID_SWITCH = (b"\nZNTV2 Error: Invalid /bbs switch defined.\n\n"
                  b"For more information run ZNTV2.EXE with no command line arguments\n"
                  b"or read ZNTV2.SWT.\n\n")


def fatal(message):
    return b"\nZNTV2 Error: " + message + b"\n\n"


def doorsys(port, name):
    """A DOOR.SYS with the port on line 1 and the caller's name on line 10."""
    return "\r\n".join([port] + [""] * 8 + [name]).encode() + b"\r\n"


def door32(comm_type, handle, alias, real):
    """DOOR32.SYS: comm type, handle, speed, software, record, real name, alias, and on."""
    lines = [comm_type, handle, "38400", "Synchronet", "1", real, alias, "10", "60", "1", "1"]
    return "\r\n".join(lines).encode() + b"\r\n"


@pytest.mark.parametrize("args,code,want", [
    ([], 1, USAGE),
    (["--help"], 0, USAGE),
    (["--version"], 0, b"Zentravo II v1.00c\n"),
    (["--versions"], 1, INVALID_SWITCH),
    (["-h"], 1, INVALID_SWITCH),
], ids=["no arguments", "--help", "--version", "only the exact word", "-h is no switch"])
def test_usage_help_and_version(tmp_path, args, code, want):
    folder = game_dir(tmp_path)
    assert run(args, folder) == (code, want)
    assert sorted(p.name for p in folder.iterdir()) == ["ZNTV2.DAT"], "no game file is made"


START_ERRORS = [
    (["/x"], {}, INVALID_SWITCH, "an unknown letter"),
    (["/"], {}, INVALID_SWITCH, "a lone slash"),
    (["-"], {}, INVALID_SWITCH, "a lone dash"),
    (["9", "DOOR.SYS"], {}, INVALID_SWITCH, "a digit is no switch"),
    (["/L", "1", "1"], {}, fatal(b"Incorrect options for /L switch."), "/L without a name"),
    (["/L", "0", "1", "Ann"], {}, fatal(b"Invalid command line options."),
     "remote without a port"),
    (["/L", "5", "1", "Ann"], {}, fatal(b"Invalid command line options."), "no COM5"),
    (["/T"], {}, fatal(b"DOOR.SYS file not found. "), "the default file is missing"),
    (["/w", "node7/chain.txt"], {}, fatal(b"node7/chain.txt file not found. "),
     "a given name is shown as given"),
    (["/T"], {"DOOR.SYS": None}, fatal(b"DOOR.SYS file not found. "), "a folder by that name"),
    (["/T"], {"DOOR.SYS": doorsys("COM5:", "Ann Lee")}, fatal(b"DOOR.SYS is invalid or corrupt."),
     "a port that does not exist"),
    (["/T"], {"DOOR.SYS": doorsys("COM1:", "")}, fatal(b"DOOR.SYS is invalid or corrupt."),
     "a drop file without a name"),
    (["/D"], {}, fatal(b"DOOR32.SYS file not found. "), "no DOOR32.SYS"),
    (["/D"], {"DOOR32.SYS": door32("2", "2", "", "")}, fatal(b"DOOR32.SYS is invalid or corrupt."),
     "DOOR32.SYS without a name"),
    (["/D"], {"DOOR32.SYS": door32("3", "2", "Ann", "")},
     fatal(b"DOOR32.SYS is invalid or corrupt."), "DOOR32.SYS comm type 3"),
    (["/d", "node1/door32.sys"], {"NODE1/DOOR32.SYS": door32("2", "77", "Ann", "")},
     fatal(b"node1/door32.sys is invalid or corrupt.\n"
           b"DOOR32.SYS handle 77 is not open, not a caller's line."),
     "DOOR32.SYS with a closed handle, named"),
]


@pytest.mark.parametrize("args,files,want,why", START_ERRORS, ids=[c[3] for c in START_ERRORS])
def test_start_errors(tmp_path, args, files, want, why):
    folder = game_dir(tmp_path)
    for name, data in files.items():
        (folder / name).parent.mkdir(exist_ok=True)
        if data is None:
            (folder / name).mkdir()
        else:
            (folder / name).write_bytes(data)
    code, out = run(args, folder)
    assert (code, out) == (1, want), why


def test_lower_case_drop_file_path_starts_the_game(tmp_path):
    """The name is taken as given, and the files are found whatever their letter case."""
    folder = game_dir(tmp_path)
    node = tmp_path / "bbs" / "node1"
    node.mkdir(parents=True)
    (node / "door.sys").write_bytes(doorsys("COM0:", "Ann Lee"))
    with Door(["/T", str(node / "door.sys")], folder) as door:
        door.expect_screen("Enter BBS name")


SGR = re.compile(rb"\x1b\[[0-9;]*m")


@pytest.mark.parametrize("answers", [True, False], ids=["ansi terminal", "silent terminal"])
def test_ansi_detection_on_the_line(tmp_path, answers):
    """A terminal that answers the cursor request gets colour sequences; one that does not,
    none."""
    port = free_port()
    env = {"COM1": f"listen:127.0.0.1:{port}"}
    with Door(["/L", "1", "1", "Ann"], game_dir(tmp_path), env=env) as door:
        with Caller.connect(port) as caller:
            caller.expect(b"\x1b[6n")
            if answers:
                caller.answer_ansi()
            seen = caller.expect(b"Zentravo II is being set up.", timeout=15)
            assert bool(SGR.search(seen)) == answers, seen
        door.close()


DOOR32 = b"2\r\n7\r\n115200\r\nSynchronet 3.22a\r\n5\r\nAnn Lee\r\nAnnie\r\n50\r\n45\r\n1\r\n1\r\n"
TOLD = b"This looks like a DOOR32.SYS: use /D."


@pytest.mark.parametrize("installed", [False, True], ids=["no game yet", "installed game"])
def test_door32_given_to_doorsys_is_told_and_touches_nothing(tmp_path, installed):
    folder = game_dir(tmp_path)
    if installed:
        gamefiles.fresh_game(folder, seed=3)
    (folder / "door32.sys").write_bytes(DOOR32)
    before = {p.name: p.read_bytes() for p in folder.iterdir() if p.name != "ZNTV2.LOG"}
    code, out, err = run(["/T", "door32.sys"], folder, with_stderr=True)
    assert code == 1
    assert out == b"\nZNTV2 Error: door32.sys is invalid or corrupt.\n" + TOLD + b"\n\n", out
    assert err == b"ZNTV2 Error: door32.sys is invalid or corrupt.\n" + TOLD + b"\n", err
    assert {p.name: p.read_bytes() for p in folder.iterdir() if p.name != "ZNTV2.LOG"} == before, \
        "no game file created or changed"


def test_door32_given_to_doorsys_on_the_sysop_screen(tmp_path):
    """Standard output and standard error on one terminal: the second line shows once."""
    folder = game_dir(tmp_path)
    (folder / "DOOR.SYS").write_bytes(DOOR32)
    with Door(["/T"], folder) as door:
        assert door.wait() == 1
        screen = "\n".join(line.rstrip() for line in door.screen())
    assert "ZNTV2 Error: DOOR.SYS is invalid or corrupt.\nThis looks like a DOOR32.SYS: use /D." \
        in screen, screen
    assert screen.count("This looks like") == 1, screen
