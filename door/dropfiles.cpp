// The drop files of nine BBS formats: each gives the caller's name, local or remote, the port;
// and the node for the log's lines where the format holds one (CHAIN.TXT, SYSTEM.HST and
// USERINFO.TXT hold none).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include "door/bbs.h"
#include "door/bbsfield.h"
#include "platform/com_host.h"
#include "platform/dos.h"
#include "util/util.h"

constexpr int NAME_LINE = CALLER_NAME_MAX + 1;  // a name line keeps at most 249 characters
constexpr int FIELD_LINE = 50;
constexpr int NO_PORT = -1;  // a port digit the line does not hold; validation refuses it

char bbs_dropnote[BBS_NOTE_SIZE];

std::int16_t bbs_portnumber(const char* text)
{
    const long n = std::strtol(text, nullptr, 10);
    return (n < INT16_MIN || n > INT16_MAX) ? -1 : static_cast<std::int16_t>(n);
}

static std::FILE* open_dropfile(const char* file, const char* mode)
{
    std::FILE* f = dos_fopen(file, mode);
    // A folder opens here but reads nothing; DOS would not have opened it at all.
    const int first = f ? std::fgetc(f) : EOF;
    if (f && first == EOF && std::ferror(f)) {
        std::fclose(f);
        f = nullptr;
    }
    if (!f) bbs_fatal("%s file not found. ", file);
    if (first != EOF) std::ungetc(first, f);
    return f;
}

// A line of a drop file by the number its format gives it (the first is 1), read into text.
struct DropField {
    int   line;
    char* text;
    int   size;
};

// Reads the fields, given in line order; the lines between them are passed over.
static void read_fields(std::FILE* f, std::initializer_list<DropField> fields)
{
    int next = 1;
    for (const DropField& field : fields) {
        utl_skiplines(field.line - next, f);
        utl_readline(field.text, field.size, f);
        next = field.line + 1;
    }
}

static int port_digit(char c) { return c ? static_cast<unsigned char>(c) - '0' : NO_PORT; }

// Character pos (1-based) of a line, 0 when the line is too short to hold it.
static char char_at(const char* line, int pos)
{
    return std::strlen(line) >= static_cast<std::size_t>(pos) ? line[pos - 1] : '\0';
}

// The line from character pos on; empty when the line is too short.
static const char* text_from(const char* line, int pos)
{
    return std::strlen(line) >= static_cast<std::size_t>(pos) ? line + pos - 1 : "";
}

static int is_local_letter(char c) { return c == 'L' || c == 'l'; }

// A whole line that is a decimal number (blanks around it allowed); -1 when it is none.
static long whole_number(const char* line)
{
    char*      end = nullptr;
    const long n = std::strtol(line, &end, 10);
    if (end == line || n < 0) return -1;
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end ? -1 : n;
}

// The node only names the log's lines: one that holds no number leaves it unknown, and play
// does not depend on it.
static void take_node(long n)
{
    bbs_node = n >= 0 && n <= INT32_MAX ? static_cast<std::int32_t>(n) : BBS_NO_NODE;
}

static void take_node_line(const char* line) { take_node(whole_number(line)); }

// "COMn" names port n; any other line means port 1.
static int com_rule(const char* line)
{
    if (std::strncmp(line, "COM", 3) == 0) return port_digit(line[3]);
    return 1;
}

// A "COMn" line where COM0 means a local caller.
static void take_com_line(const char* line)
{
    caller.comm_port = com_rule(line);
    caller.remote = caller.comm_port == 0 ? 0 : 1;
}

static void name_append(const char* text)
{
    std::size_t n = std::strlen(caller.caller_name);
    while (*text && n < CALLER_NAME_MAX)
        caller.caller_name[n++] = *text++;
    caller.caller_name[n] = '\0';
}

// The space goes in only between two parts, so a missing first name leaves no leading blank.
static void join_name(const char* first, const char* last)
{
    caller.caller_name[0] = '\0';
    name_append(first);
    if (first[0]) name_append(" ");
    name_append(last);
}

void bbs_readcallinfo(const char* file)
{
    std::FILE* f = open_dropfile(file, "r");
    char       local[FIELD_LINE];
    char       port[FIELD_LINE];
    char       node[FIELD_LINE];
    read_fields(f, {{1, caller.caller_name, NAME_LINE},
                    {28, local, FIELD_LINE},
                    {29, port, FIELD_LINE},
                    {35, node, FIELD_LINE}});
    caller.remote = std::strcmp(local, "LOCAL") == 0 ? 0 : 1;
    caller.comm_port = com_rule(port);
    take_node_line(node);
    std::fclose(f);
}

void bbs_readsystemhst(const char* file)
{
    std::FILE* f = open_dropfile(file, "r");
    char       local[FIELD_LINE];
    char       port[FIELD_LINE];
    char       first[NAME_LINE];
    char       last[NAME_LINE];
    read_fields(f, {{2, local, FIELD_LINE},
                    {3, port, FIELD_LINE},
                    {12, first, NAME_LINE},
                    {13, last, NAME_LINE}});
    caller.remote = is_local_letter(char_at(local, 7)) ? 0 : 1;
    caller.comm_port = port_digit(char_at(port, 6));
    join_name(text_from(first, 7), text_from(last, 6));
    std::fclose(f);
}

void bbs_readuserinfo(const char* file)
{
    std::FILE* f = open_dropfile(file, "r");
    char       line[FIELD_LINE];
    read_fields(f, {{1, caller.caller_name, NAME_LINE}, {5, line, FIELD_LINE}});
    caller.remote = 1;
    caller.comm_port = 1;
    if (is_local_letter(line[0]))
        caller.remote = 0;
    else
        caller.comm_port = port_digit(line[0]);
    std::fclose(f);
}

constexpr int PCB_LOCAL_BYTE = 13;
constexpr int PCB_NAME_BYTE = 84;
constexpr int PCB_NAME_SIZE = 17;
constexpr int PCB_NODE_BYTE = 111;    // a binary node number; a space: a board of one node
constexpr int PCB_NODE_AT_END = 255;  // the node is the file's last two bytes, low first
constexpr int PCB_FIRST_BLOCK = 128;  // what every version writes; more follows in newer
constexpr int PCB_PORT_BYTE = 125;

// The node a PCBOARD.SYS gives, from byte 111 or, past node 254, the end of the file.
static long pcboard_node(std::FILE* f, const unsigned char* raw, int got)
{
    if (got <= PCB_NODE_BYTE) return -1;
    const int node = raw[PCB_NODE_BYTE];
    if (node == 0 || node == ' ') return -1;
    if (node != PCB_NODE_AT_END) return node;
    unsigned char tail[2];
    if (std::fseek(f, 0, SEEK_END) != 0 || std::ftell(f) <= PCB_FIRST_BLOCK ||
        std::fseek(f, -2, SEEK_END) != 0 || std::fread(tail, 1, 2, f) != 2)
        return -1;
    return tail[0] | tail[1] << 8;
}

// Counted in raw bytes: a CR or Ctrl-Z inside an earlier field would shift every later one.
void bbs_readpcboard(const char* file)
{
    std::FILE*    f = open_dropfile(file, "rb");
    unsigned char raw[PCB_PORT_BYTE + 1];
    const int     got = static_cast<int>(std::fread(raw, 1, sizeof raw, f));
    take_node(pcboard_node(f, raw, got));
    std::fclose(f);
    caller.remote = (got > PCB_LOCAL_BYTE && is_local_letter(raw[PCB_LOCAL_BYTE])) ? 0 : 1;
    int size = got - PCB_NAME_BYTE;
    size = size < 0 ? 0 : (size > PCB_NAME_SIZE ? PCB_NAME_SIZE : size);
    std::memcpy(caller.caller_name, raw + PCB_NAME_BYTE, size);
    caller.caller_name[size] = '\0';
    for (int n = static_cast<int>(std::strlen(caller.caller_name)); n > 0; --n) {
        if (caller.caller_name[n - 1] != ' ') break;
        caller.caller_name[n - 1] = '\0';
    }
    caller.comm_port = got > PCB_PORT_BYTE ? port_digit(raw[PCB_PORT_BYTE]) : NO_PORT;
}

// DORINFOn.DEF names its node: 1 to 9, 0 for node 10, A to Z for nodes 11 to 36.
static long dorinfo_node(const char* file)
{
    const char* base = file;
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
    char name[13] = {};
    if (std::strlen(base) != 12) return -1;
    for (int i = 0; i < 12; ++i)
        name[i] = utl_capital(base[i]);
    if (std::strncmp(name, "DORINFO", 7) != 0 || std::strcmp(name + 8, ".DEF") != 0) return -1;
    const char n = name[7];
    if (n >= '1' && n <= '9') return n - '0';
    if (n == '0') return 10;
    if (n >= 'A' && n <= 'Z') return 11 + (n - 'A');
    return -1;
}

void bbs_readdorinfo(const char* file)
{
    take_node(dorinfo_node(file));
    std::FILE* f = open_dropfile(file, "r");
    char       port[FIELD_LINE];
    char       first[NAME_LINE];
    char       last[NAME_LINE];
    char       minutes[FIELD_LINE];
    read_fields(f, {{4, port, FIELD_LINE},
                    {7, first, NAME_LINE},
                    {8, last, NAME_LINE},
                    {12, minutes, FIELD_LINE}});
    take_com_line(port);
    join_name(first, last);
    bbs_minutes = bbs_minutesfield(minutes);
    std::fclose(f);
}

void bbs_readsfdoors(const char* file)
{
    std::FILE* f = open_dropfile(file, "r");
    char       remote[FIELD_LINE];
    char       port[FIELD_LINE];
    char       node[FIELD_LINE];
    read_fields(f, {{2, caller.caller_name, NAME_LINE},
                    {5, remote, FIELD_LINE},
                    {6, port, FIELD_LINE},
                    {24, node, FIELD_LINE}});
    caller.remote = (remote[0] == '0' || remote[0] == '\0') ? 0 : 1;
    caller.comm_port = port_digit(port[0]);
    take_node_line(node);
    std::fclose(f);
}

void bbs_readdoorsys(const char* file)
{
    std::FILE* f = open_dropfile(file, "r");
    char       port[FIELD_LINE];
    char       node[FIELD_LINE];
    char       minutes[FIELD_LINE];
    read_fields(f, {{1, port, FIELD_LINE},
                    {4, node, FIELD_LINE},
                    {10, caller.caller_name, NAME_LINE},
                    {19, minutes, FIELD_LINE}});
    take_com_line(port);
    take_node_line(node);
    bbs_minutes = bbs_minutesfield(minutes);
    std::fclose(f);
}

// Line 32 holds the board's network number, not its node: the node stays unknown.
void bbs_readchain(const char* file)
{
    std::FILE* f = open_dropfile(file, "r");
    char       remote[FIELD_LINE];
    char       port[FIELD_LINE];
    read_fields(
        f, {{2, caller.caller_name, NAME_LINE}, {15, remote, FIELD_LINE}, {21, port, FIELD_LINE}});
    caller.remote = remote[0] == '0' ? 0 : 1;
    caller.comm_port = bbs_portnumber(port);
    std::fclose(f);
}

constexpr int DOOR32_LOCAL = 0, DOOR32_SERIAL = 1, DOOR32_TELNET = 2;

// DOOR32.SYS: the caller's line is a descriptor the BBS hands over (line 2), already in
// telnet when the comm type (line 1) says so. A COM1 the sysop set wins over it.
void bbs_readdoor32(const char* file)
{
    std::FILE* f = open_dropfile(file, "r");
    char       line[FIELD_LINE];
    char       handle[FIELD_LINE];
    char       real_name[NAME_LINE];
    char       minutes[FIELD_LINE];
    char       node[FIELD_LINE];
    read_fields(f, {{1, line, FIELD_LINE},
                    {2, handle, FIELD_LINE},
                    {6, real_name, NAME_LINE},
                    {7, caller.caller_name, NAME_LINE},
                    {9, minutes, FIELD_LINE},
                    {11, node, FIELD_LINE}});
    bbs_minutes = bbs_minutesfield(minutes);
    take_node_line(node);
    std::fclose(f);
    if (caller.caller_name[0] == '\0') std::strcpy(caller.caller_name, real_name);
    const long type = whole_number(line);
    caller.remote = type == DOOR32_LOCAL ? 0 : 1;
    caller.comm_port = 1;
    if (type != DOOR32_SERIAL && type != DOOR32_TELNET) {
        if (type != DOOR32_LOCAL) caller.comm_port = NO_PORT;
        return;
    }
    if (line_named(1)) return;
    const long fd = whole_number(handle);
    if (fd < 0 || fd > INT16_MAX || !line_handle_open(static_cast<int>(fd))) {
        caller.comm_port = NO_PORT;
        if (fd >= 0 && fd <= INT16_MAX)
            std::snprintf(bbs_dropnote, sizeof bbs_dropnote,
                          "DOOR32.SYS handle %ld is not open, not a caller's line.", fd);
        return;
    }
    line_use_handle(1, static_cast<int>(fd), type == DOOR32_TELNET, "DOOR32.SYS");
}

constexpr int DOOR32_LINES = 11;
constexpr int DOORSYS_LINES = 31;  // the shorter of the two DOOR.SYS layouts

static bool door32_first_line(const char* line)
{
    return line[0] >= '0' && line[0] <= '2' && line[1] == '\0';
}

static bool doorsys_first_line(const char* line)
{
    return std::strncmp(line, "COM", 3) == 0 && line[3] >= '0' && line[3] <= '9' &&
           line[4] == ':' && line[5] == '\0';
}

// What one format looks like from the outside: its first line, and how many lines it has.
struct DropShape {
    bool (*first_line)(const char* line);
    int         lines;
    bool        at_most;  // lines is the most the format has, else the least
    const char* hint;
};

// The hint when the file has the shape, nullptr when it has not.
static const char* shape_hint(const char* file, const DropShape& shape)
{
    std::FILE* f = open_dropfile(file, "r");
    char       line[FIELD_LINE];
    utl_readline(line, FIELD_LINE, f);
    int lines = 1;  // counted up to one past the bound, from the line just read on
    if (shape.first_line(line)) {
        while (lines <= shape.lines && !utl_textend(f)) {
            utl_skiplines(1, f);
            ++lines;
        }
    }
    const bool shaped =
        shape.first_line(line) && (shape.at_most ? lines <= shape.lines : lines >= shape.lines);
    std::fclose(f);
    return shaped ? shape.hint : nullptr;
}

const char* bbs_door32shape(const char* file)
{
    return shape_hint(
        file, {door32_first_line, DOOR32_LINES, true, "This looks like a DOOR32.SYS: use /D."});
}

const char* bbs_doorsysshape(const char* file)
{
    return shape_hint(
        file, {doorsys_first_line, DOORSYS_LINES, false, "This looks like a DOOR.SYS: use /T."});
}
