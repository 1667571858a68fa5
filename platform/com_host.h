// The host side of the COM ports as the door and the tests see it: the handle a drop file
// hands over, the character set of the line, whether COMn is set, and how the line is named.
// The lines themselves live behind it (platform/hostline.h, private to platform/).
#pragma once
#include <memory>
#include <string>

class HostLine;

// What the caller's terminal speaks, as the line's ,utf8 options ask.
enum LineCharset : int { LINE_CP437, LINE_UTF8, LINE_UTF8_AUTO };

// What the door asks of the line behind COMn (1 to 4) beyond what its UART shows.
bool line_named(int com);       // COMn is set: it wins over a drop file's handle
bool line_handle_open(int fd);  // the descriptor is open in this process
// Why a drop file's handle cannot be a caller's line ("a listening socket", "not open"); empty
// when it is a connected stream socket or a terminal. Looks without reading or writing.
std::string line_handle_unusable(int fd);
// A drop file's inherited handle becomes the line of COMn unless COMn names a line of its own;
// telnet: what the drop file's type says the BBS sends on it, which COMn=handle,OPTIONS
// overrides. source names the drop file in the sysop's messages ("DOOR32.SYS").
void line_use_handle(int com, int fd, bool telnet, const char* source);
// COMn as the door's command line gave it; it wins over the environment.
void line_set_value(int com, const char* value);
// Told each line that cannot be had, before the program ends: the door's log takes it.
void        hostport_tell_refusals(void (*tell)(const char* text));
LineCharset line_charset(int com);            // what COMn asked for
void        line_set_utf8(int com, bool on);  // the decision of ,utf8=auto
bool        line_utf8(int com);               // bytes 128-255 leave as UTF-8 now
// The line behind COMn in words for the log: "TCP 127.0.0.1:2323, telnet", "descriptor 3",
// "the drop file's handle 5, telnet", "device /dev/ttyS0"; a setting that cannot be read is
// named with its fault.
std::string line_kind(int com);

// Puts a line behind COMn (1 to 4) before the program first touches the port; tests use it
// in place of the environment, with the character set a COMn option would have asked for.
// The port owns the line; attaching another closes it.
void hostport_attach(int com, std::unique_ptr<HostLine> line, LineCharset charset = LINE_CP437);

// How often a sleeping wait must look at the carrier itself, in milliseconds: a modem's DCD
// changes without any event; -1 when every line reports its hang-up as an event.
int hostport_carrier_look_ms();

// UART and 8259 register accesses so far: a local call must leave this alone.
unsigned long pc_device_accesses();
