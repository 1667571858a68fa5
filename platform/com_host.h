// The host side of the COM ports: which line is behind each, and the interrupt thread.
#pragma once
#include <string>
#include "platform/hostline.h"

struct LineSetting {
    enum Kind { LISTEN, FD, STDIO, PATH } kind = PATH;
    std::string host;  // LISTEN
    std::string port;  // LISTEN
    int         fd = -1;  // FD
    std::string path;  // PATH
    bool        telnet = false;
};

// Reads the value of the environment variable COMn (nullptr when unset). 0 on success, else
// -1 with the reason in *error.
int line_setting_parse(const char* value, int com, LineSetting* out, std::string* error);

// Puts a line behind COMn (1 to 4) before the program first touches the port; tests use it
// in place of the environment. The port owns the line; attaching another deletes it.
void com_host_attach(int com, HostLine* line);

// How often a sleeping wait must look at the carrier itself, in milliseconds: a modem's DCD
// changes without any event; -1 when every line reports its hang-up as an event.
int com_host_carrier_look_ms();

// UART and 8259 register accesses so far: a local call must leave this alone.
unsigned long pc_device_accesses();
