// The PC BIOS keyboard and the text-mode console.
#pragma once
#include <cstdint>

int           bios_keyready();  // 1 when a key waits
std::uint16_t bios_readkey();   // scan code << 8 | character; character 0 for extended keys
void          bios_setattr(std::uint8_t attr);  // attribute of the characters written next
void          bios_putc(char c);  // BEL, BS, LF and CR act as controls; code page 437 glyphs
void          bios_cls();
// The console comes up: a ZNTV2_CONSOLE that names no usable terminal ends the program here.
void bios_init();

// The line took standard input and output: the local console leaves them, for another
// terminal when one exists apart from the line, else for nowhere.
void con_release_stdio();
