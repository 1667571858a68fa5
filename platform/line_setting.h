// The value of COMn read into a setting, and the setting in words. Private to platform/.
#pragma once
#include <cstdint>
#include <string>
#include "platform/com_host.h"
#include "platform/hostline.h"

// A layer over the line that a ,OPTION of COMn asks for. A new layer (rlogin, window size, a
// websocket) is its line_NAME.cpp and one row of LINE_LAYERS in line_setting.cpp.
struct LineLayer {
    const char* option;          // "telnet": ,telnet
    const char* variant;         // "offer": ,telnet=offer too; nullptr when there is none
    bool        listen_variant;  // listen: always takes the variant: nobody else is there
    LinePtr (*wrap)(LinePtr inner, bool variant);
    const char* in_words;  // after the line's description: ", telnet"
};

struct LineSetting {
    // HANDLE: the descriptor a drop file hands over, with the options after it.
    enum Kind { LISTEN, CONNECT, FD, STDIO, PATH, HANDLE } kind = PATH;
    LineCharset   charset = LINE_CP437;
    std::string   host;          // LISTEN, CONNECT
    std::string   port;          // LISTEN, CONNECT
    int           fd = -1;       // FD
    std::string   path;          // PATH
    std::uint32_t layers = 0;    // bit i: the layer of LINE_LAYERS row i is asked for
    std::uint32_t variants = 0;  // bit i: with its variant
};

// Reads the value of the environment variable COMn (nullptr when unset): KIND[,OPTION...].
// 0 on success, else -1 with the reason in *error.
int line_setting_parse(const char* value, int com, LineSetting* out, std::string* error);

// "TCP 127.0.0.1:2323, telnet", "descriptor 3", "standard input and output", "device /dev/ttyS0".
std::string line_setting_describe(const LineSetting& setting);

// Whether the setting asks for the layer named option, and for its variant.
bool line_setting_has(const LineSetting& setting, const char* option);
bool line_setting_variant(const LineSetting& setting, const char* option);
// Asks for the layer named option, as a drop file's type does for its handle.
void line_setting_ask(LineSetting* setting, const char* option);
// The line with the setting's layers over it, the table's first row nearest the line.
LinePtr line_setting_wrap(const LineSetting& setting, LinePtr line);
// The layers in words, each after the other: ", telnet"; empty when there are none.
std::string line_setting_layers_described(const LineSetting& setting);
