// The interrupt-driven serial driver of the caller's line.
#pragma once
#include <cstdint>

constexpr int RING_SIZE = 1024;

struct ReceiveRing {
    std::uint8_t           bytes[RING_SIZE];
    volatile std::uint16_t count;      // the only field both sides change
    std::uint16_t          read_pos;   // main program's side
    std::uint16_t          write_pos;  // interrupt's side
};

extern ReceiveRing  receive_ring;
extern std::int16_t restore_vector;  // 1: com_restore puts the old vector back

void         com_open();
void         com_isr();
std::uint8_t com_getbyte();
void         com_putbyte(std::uint8_t b);
void         com_putstring(const char* text);  // each byte through com_putbyte
// Sends b like com_putbyte, asking stop once on each pass of the wait; once stop answers 1
// nothing is sent. Returns 1 when b went out.
int           com_putbyte_unless(std::uint8_t b, int (*stop)());
void          com_hangup();
void          com_restore();
int           com_carrier();  // MSR DCD of the open port; 1 on a local call
void          com_flush();    // empties the ring with the interrupt held off
std::uint16_t com_waiting();  // bytes in the ring, read in one indivisible step
// The character set the line of the call asked for (its COMn option); the door decides an
// automatic one per call. com_utf8: 1 while bytes 128-255 leave as UTF-8.
enum : int { COM_CP437, COM_UTF8, COM_UTF8_AUTO };
int  com_charset();
void com_setutf8(int on);
int  com_utf8();
