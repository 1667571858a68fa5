/*
 * Words a COM port's setting for the log by parsing the environment variable of that name afresh;
 * it opens no line. An unnamed port is answered before any parsing, and a parse failure returns
 * the parser's own message.
 */
#include "platform/line_kind.h"
#include <cstdlib>
#include "platform/com_host.h"
#include "platform/hostline.h"

std::string com_line_kind(int com)
{
    const std::string name = "COM" + std::to_string(com);
    // Device numbers start at 0, so COM1 is reported with /dev/ttyS0.
    if (!line_named(com))
        return name + " not set: the drop file's handle or /dev/ttyS" + std::to_string(com - 1);
    LineSetting s;
    std::string error;
    if (line_setting_parse(std::getenv(name.c_str()), com, &s, &error) != 0)
        return "unusable setting (" + error + ")";
    std::string kind;
    switch (s.kind) {
    case LineSetting::LISTEN: kind = "TCP " + s.host + ":" + s.port; break;
    case LineSetting::CONNECT: kind = "TCP to " + s.host + ":" + s.port; break;
    case LineSetting::FD: kind = "descriptor " + std::to_string(s.fd); break;
    case LineSetting::STDIO: kind = "standard input and output"; break;
    case LineSetting::PATH: kind = "device " + s.path; break;
    }
    return s.telnet ? kind + ", telnet" : kind;
}
