// A console for unit tests: scripted keys, a captured screen, a settable clock, caught exits.
#pragma once
#include <cstdint>
#include <string>

struct DosExit {
    int code;
};                            // thrown by dos_exit while the test console is installed
struct TestKeysExhausted {};  // thrown by dos_idle when a key wait could only hang

void testcon_install();                      // also resets the keys, screen, clock and exit steps
void testcon_keys(const std::string& keys);  // local keystrokes, one byte each
void testcon_extkey(std::uint8_t scan);      // an extended key: character 0, scan code
// What reached the local screen since the last take; a clear screen shows as "\f".
std::string  testcon_screen();
std::string  testcon_take();  // the same, and forgets it
std::uint8_t testcon_attr();  // the console's current attribute
void         testcon_setdate(int year, int month, int day);
void         testcon_settime(int hour, int minute, int second);
void         testcon_advance(int seconds);  // the clock moves on, across midnight too
// Each dos_idle moves the clock on by this much; 0 (the default) makes an idle wait with
// no key queued throw TestKeysExhausted instead of hanging.
void testcon_idle_advances(int seconds);
// Each idle wait sleeps its whole timeout on the clock, as a wait that nothing wakes; a wait
// with no limit and no key queued throws TestKeysExhausted. The timeouts asked for are kept,
// in milliseconds, each followed by a blank.
void        testcon_idle_sleeps();
std::string testcon_idle_waits();
