// The host side of the COM ports: which line is behind each, and the interrupt thread.
#pragma once
#include "platform/hostline.h"

// Puts a line behind COMn (1 to 4) before the program first touches the port; tests use it
// in place of the environment, with the character set a COMn option would have asked for.
// The port owns the line; attaching another deletes it.
void com_host_attach(int com, HostLine* line, LineSetting::Charset charset = LineSetting::CP437);

// How often a sleeping wait must look at the carrier itself, in milliseconds: a modem's DCD
// changes without any event; -1 when every line reports its hang-up as an event.
int com_host_carrier_look_ms();

// UART and 8259 register accesses so far: a local call must leave this alone.
unsigned long pc_device_accesses();
