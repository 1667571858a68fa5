// What kind of host line stands behind a COM port, in words for the log.
#pragma once
#include <string>

// "TCP 127.0.0.1:2323, telnet", "descriptor 3", "standard input and output", "device /dev/ttyS0";
// a setting that cannot be read is named with its fault.
std::string com_line_kind(int com);
