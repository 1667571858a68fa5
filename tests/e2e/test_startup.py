"""How the door starts: its usage text, the switch and drop-file errors, and the opening of
the line with the ANSI detection."""
import re

import pytest

from harness import Caller, Door, free_port, game_dir, run

USAGE = (b"\nZentravo II v1.00c\n"
         b"------------------\n"
         b"ZNTV2.EXE /bbs [filename]\n  or\n"
         b"ZNTV2.EXE /L port remote firstname lastname\n\n"
         b"/bbs can assume of of the following:\n\n"
         b"/C  WILDCAT  (callinfo.bbs)    /R  RBBS     (dorinfo1.def)\n"
         b"/E  EAZIHOST (system.hst)      /S  SPITFIRE (sfdoors.dat)\n"
         b"/M  MILTON   (userinfo.txt)    /T  TAG/GAP  (door.sys)\n"
         b"/P  PCBOARD  (pcboard.sys)     /W  WWIV     (chain.txt)\n\n"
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


def test_usage_text_byte_for_byte(tmp_path):
    code, out = run([], game_dir(tmp_path))
    assert code == 1
    assert out == USAGE, out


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
    (["/w", "node7/chain.txt"], {}, fatal(b"NODE7/CHAIN.TXT file not found. "),
     "a given name is shown in capitals"),
    (["/T"], {"DOOR.SYS": None}, fatal(b"DOOR.SYS file not found. "), "a folder by that name"),
    (["/T"], {"DOOR.SYS": doorsys("COM5:", "Ann Lee")}, fatal(b"DOOR.SYS is invalid or corrupt."),
     "a port that does not exist"),
    (["/T"], {"DOOR.SYS": doorsys("COM1:", "")}, fatal(b"DOOR.SYS is invalid or corrupt."),
     "a drop file without a name"),
]


@pytest.mark.parametrize("args,files,want,why", START_ERRORS, ids=[c[3] for c in START_ERRORS])
def test_start_errors(tmp_path, args, files, want, why):
    folder = game_dir(tmp_path)
    for name, data in files.items():
        if data is None:
            (folder / name).mkdir()
        else:
            (folder / name).write_bytes(data)
    code, out = run(args, folder)
    assert (code, out) == (1, want), why


def test_lower_case_drop_file_path_starts_the_game(tmp_path):
    """The name is taken in capitals, and the files are found whatever their letter case."""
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
            seen = caller.expect(b"Enter BBS name", timeout=15)
            assert bool(SGR.search(seen)) == answers, seen
        door.close()
