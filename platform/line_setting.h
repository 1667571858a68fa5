// The value of COMn read into a setting, and the setting in words. Private to platform/.
#pragma once
#include <string>
#include "platform/com_host.h"

struct LineSetting {
    // HANDLE: the descriptor a drop file hands over, with the options after it.
    enum Kind { LISTEN, CONNECT, FD, STDIO, PATH, HANDLE } kind = PATH;
    LineCharset charset = LINE_CP437;
    std::string host;     // LISTEN, CONNECT
    std::string port;     // LISTEN, CONNECT
    int         fd = -1;  // FD
    std::string path;     // PATH
    bool        telnet = false;
    bool        telnet_offer = false;  // WILL binary, echo, suppress-go-ahead at once
};

// Reads the value of the environment variable COMn (nullptr when unset): KIND[,OPTION...].
// 0 on success, else -1 with the reason in *error.
int line_setting_parse(const char* value, int com, LineSetting* out, std::string* error);

// "TCP 127.0.0.1:2323, telnet", "descriptor 3", "standard input and output", "device /dev/ttyS0".
std::string line_setting_describe(const LineSetting& setting);
