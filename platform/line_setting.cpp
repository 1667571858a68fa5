// The value of COMn: KIND[,OPTION...], read and described.
#include "platform/line_setting.h"
#include <cctype>
#include <string>

namespace {

// The layers, the first nearest the line.
const LineLayer LINE_LAYERS[] = {
    {"telnet", "offer", true, line_telnet_wrap, ", telnet"},
};
constexpr int LAYER_COUNT = sizeof LINE_LAYERS / sizeof LINE_LAYERS[0];
static_assert(LAYER_COUNT <= 32, "LineSetting keeps the layers asked as bits");

// The row number doubles as the layer's bit in LineSetting's layers and variants. Only the bare
// option name matches, so "telnet=offer" finds no row; callers must test for -1 before shifting by
// the result.
int layer_row(const char* option)
{
    for (int i = 0; i < LAYER_COUNT; ++i)
        if (std::string(LINE_LAYERS[i].option) == option) return i;
    return -1;
}

// Signs, spaces and an empty string all fail, so a caller that also bounds the length can hand the
// text to std::stol or std::stoi without an exception.
bool all_digits(const std::string& s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// "KIND:" at the front of a value that is no path: a line kind this door does not know.
bool names_a_kind(const std::string& v)
{
    const std::size_t colon = v.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    // Each character before the first colon must be a letter or digit. The cast matters: isalnum
    // is undefined for a negative char, which a byte above 127 may be.
    for (std::size_t i = 0; i < colon; ++i)
        if (!std::isalnum(static_cast<unsigned char>(v[i]))) return false;
    return true;
}

// [HOST:]PORT or [ADDRESS]:PORT, after "listen:" or "connect:".
int parse_host_port(const std::string& kind, std::string rest, LineSetting* out, std::string* error)
{
    out->host = "127.0.0.1";  // all interfaces only when the sysop names them
    if (!rest.empty() && rest[0] == '[') {
        const std::size_t close = rest.find(']');
        // Something must follow the bracket, and it must be a colon: "[::1]" alone is refused
        // here, while "[::1]:2323" gives host "::1" and leaves "2323" as the port.
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            *error = kind + " expects [ADDRESS]:PORT";
            return -1;
        }
        out->host = rest.substr(1, close - 1);
        rest = rest.substr(close + 2);
    } else if (const std::size_t colon = rest.rfind(':'); colon != std::string::npos) {
        // The last colon splits, so an unbracketed "::1:2323" still yields host "::1". A bare
        // "2323" has no colon and keeps the loopback default; ":2323" leaves the host empty and is
        // refused below.
        out->host = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
    }
    // The order counts: digits and at most five of them are checked before std::stol runs, so it
    // sees 99999 at most and cannot throw.
    if (out->host.empty() || !all_digits(rest) || rest.size() > 5 || std::stol(rest) < 1 ||
        std::stol(rest) > 65535) {
        *error = kind + " expects [HOST:]PORT with a port from 1 to 65535";
        return -1;
    }
    out->port = rest;
    return 0;
}

// One ",OPTION" after the kind.
int parse_option(const std::string& option, LineSetting* out, std::string* error)
{
    std::string known;
    for (int i = 0; i < LAYER_COUNT; ++i) {
        const LineLayer&  layer = LINE_LAYERS[i];
        const std::string name = layer.option;
        // The test for a null variant comes first because adding a null pointer to a std::string
        // is undefined.
        if (option == name || (layer.variant && option == name + "=" + layer.variant)) {
            // Bits are only ever added: repeating an option is harmless, and
            // ",telnet=offer,telnet" keeps the variant. For the charset, the last option given
            // wins.
            out->layers |= 1u << i;
            if (option != name) out->variants |= 1u << i;
            return 0;
        }
        known += " ," + name;
        if (layer.variant) known += " ," + name + "=" + layer.variant;
    }
    if (option == "utf8") {
        out->charset = LINE_UTF8;
    } else if (option == "utf8=auto") {
        out->charset = LINE_UTF8_AUTO;
    } else {
        *error = "unknown option \"," + option + "\" (known:" + known + " ,utf8 ,utf8=auto)";
        return -1;
    }
    return 0;
}

int parse_kind(const std::string& v, LineSetting* out, std::string* error)
{
    if (v.rfind("listen:", 0) == 0) {
        out->kind = LineSetting::LISTEN;
        // Needs out->layers already filled from the options. "listen:2323,telnet" ends with bit 0
        // set in both layers and variants; the same option after connect: sets it in layers alone.
        for (int i = 0; i < LAYER_COUNT; ++i)
            if (LINE_LAYERS[i].listen_variant && (out->layers & (1u << i)))
                out->variants |= 1u << i;
        return parse_host_port("listen:", v.substr(7), out, error);
    }
    if (v.rfind("connect:", 0) == 0) {
        out->kind = LineSetting::CONNECT;
        return parse_host_port("connect:", v.substr(8), out, error);
    }
    if (v.rfind("fd:", 0) == 0) {
        const std::string n = v.substr(3);
        // Nine digits give at most 999999999, which fits a 32-bit int, so std::stoi cannot
        // overflow.
        if (!all_digits(n) || n.size() > 9) {
            *error = "fd: expects a descriptor number";
            return -1;
        }
        out->kind = LineSetting::FD;
        out->fd = std::stoi(n);
        return 0;
    }
    if (v == "stdio") {
        out->kind = LineSetting::STDIO;
        return 0;
    }
    if (v == "handle") {
        out->kind = LineSetting::HANDLE;
        return 0;
    }
    // Reached when the value starts with a comma, as in ",telnet"; a wholly empty value has
    // already become the default device.
    if (v.empty()) {
        *error = "no line before the options";
        return -1;
    }
    // A leading slash or dot marks a path even if it contains colons. A name without a colon, such
    // as "ttyS0", also falls through to PATH.
    if (v[0] != '/' && v[0] != '.' && names_a_kind(v)) {
        *error = "unknown kind \"" + v.substr(0, v.find(':') + 1) +
                 "\" (known: listen: connect: fd: stdio handle, or a device path)";
        return -1;
    }
    out->kind = LineSetting::PATH;
    out->path = v;
    return 0;
}

}  // namespace

int line_setting_parse(const char* value, int com, LineSetting* out, std::string* error)
{
    *out = LineSetting{};
    std::string v = value ? value : "";
    if (v.empty()) {
        out->kind = LineSetting::PATH;
        // COM ports count from 1 and ttyS devices from 0: COM1 is /dev/ttyS0.
        out->path = "/dev/ttyS" + std::to_string(com - 1);
        return 0;
    }
    // KIND[,OPTION...]: the options first, so that listen: knows whether telnet was asked.
    const std::size_t comma = v.find(',');
    // In "listen:2323,telnet,utf8" the commas stand at 11 and 18, so the first pass cuts six
    // characters from 12, "telnet", and the second takes the rest. A trailing comma yields an
    // empty option, which parse_option refuses.
    for (std::size_t at = comma; at != std::string::npos;) {
        const std::size_t next = v.find(',', at + 1);
        const std::string option =
            v.substr(at + 1, next == std::string::npos ? next : next - at - 1);
        if (parse_option(option, out, error) != 0) return -1;
        at = next;
    }
    return parse_kind(v.substr(0, comma), out, error);
}

std::string line_setting_describe(const LineSetting& s)
{
    std::string kind;
    switch (s.kind) {
    case LineSetting::LISTEN: kind = "TCP " + s.host + ":" + s.port; break;
    case LineSetting::CONNECT: kind = "TCP to " + s.host + ":" + s.port; break;
    case LineSetting::FD: kind = "descriptor " + std::to_string(s.fd); break;
    case LineSetting::STDIO: kind = "standard input and output"; break;
    case LineSetting::PATH: kind = "device " + s.path; break;
    case LineSetting::HANDLE: kind = "the drop file's handle"; break;
    }
    return kind + line_setting_layers_described(s);
}

bool line_setting_has(const LineSetting& s, const char* option)
{
    const int row = layer_row(option);
    return row >= 0 && (s.layers & (1u << row));
}

bool line_setting_variant(const LineSetting& s, const char* option)
{
    const int row = layer_row(option);
    return row >= 0 && (s.variants & (1u << row));
}

void line_setting_ask(LineSetting* s, const char* option)
{
    // Only the layer bit is set; the variant bit stays as parsing left it, and an unknown name
    // changes nothing.
    if (const int row = layer_row(option); row >= 0) s->layers |= 1u << row;
}

LinePtr line_setting_wrap(const LineSetting& s, LinePtr line)
{
    // Each wrap takes over the line so far and returns the new outer one, so table order is
    // nesting order. The charset is not applied here.
    for (int i = 0; i < LAYER_COUNT; ++i)
        if (s.layers & (1u << i))
            line = LINE_LAYERS[i].wrap(std::move(line), s.variants & (1u << i));
    return line;
}

std::string line_setting_layers_described(const LineSetting& s)
{
    std::string words;
    for (int i = 0; i < LAYER_COUNT; ++i)
        if (s.layers & (1u << i)) words += LINE_LAYERS[i].in_words;
    return words;
}
