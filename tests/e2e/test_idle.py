"""A caller who stops typing is dropped after 120 seconds, on a clock that runs 20 times fast
and crosses midnight on the way."""
import re
import time

SPEED = 20
START = "2024-01-05 23:59:00"  # the drop falls at 00:01:01, on the next day
DROPPED = "Inactive for 120 seconds. Hanging up."


def test_idle_caller_is_dropped(game, spawn):
    started = time.monotonic()
    door = spawn(["/L", "0", "0", "Idle", "Caller"], game, faketime=f"@{START} x{SPEED}",
                 timeout=30)
    door.expect(re.compile(rb"\[Y/N\]|\[-\*-\]"), timeout=20)  # the visit waits for a key
    door.expect_screen(DROPPED, timeout=30)
    elapsed = time.monotonic() - started
    assert door.wait() == 1, door.screen_text()
    # 100 game seconds would be too early: the limit is 120, and nobody typed.
    assert elapsed >= 100 / SPEED, f"dropped after {elapsed:.1f} s real time"
