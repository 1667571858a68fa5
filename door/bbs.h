// The BBS interface: how the door was started and who the caller is.
#pragma once
#include <cstdint>

#define BBS_PRINTF(f, a) __attribute__((format(printf, f, a)))

constexpr int CALLER_NAME_MAX = 249;

struct CallerInfo {
    char         caller_name[CALLER_NAME_MAX + 1];  // empty: the source was unusable
    std::int16_t comm_port;                         // 1-4, 0 on a local call
    std::int16_t remote;                            // 1: caller on the serial line
    std::int16_t ansi;                              // 1: colour sequences and line characters
};

extern CallerInfo caller;
// The node the BBS runs the door on: DOOR.SYS and DOOR32.SYS say; a /L visit is node 0.
constexpr std::int32_t BBS_NO_NODE = -1;
extern std::int32_t    bbs_node;

void              bbs_parseargs(int argc, char** argv);
[[noreturn]] void bbs_fatal(const char* fmt, ...) BBS_PRINTF(1, 2);
void bbs_setlocal(const char* port, const char* remote, const char* first, const char* last);
void bbs_startup();

// The BBS's time left (ZNTV2_TIME=bbs), counted in real time from the door's start.
constexpr std::int32_t BBS_NO_MINUTES = -1;
constexpr std::int32_t BBS_TIME_UNKEPT = INT32_MAX;
extern std::int32_t    bbs_minutes;  // minutes left that the drop file gave, or BBS_NO_MINUTES
// A drop file's minutes left: a whole number of minutes, or BBS_NO_MINUTES.
std::int32_t bbs_minutesfield(const char* text);
void         bbs_markstart();          // the door's start: the count runs from here; no minutes yet
#define BBS_TIME_SETTING "ZNTV2_TIME"  // "bbs": the drop file's time is kept
void         bbs_settimesetting(const char* value);  // ZNTV2_TIME given on the door's entry
void         bbs_keeptime();     // after the drop file: keep its time when the sysop asks
std::int32_t bbs_secondsleft();  // seconds of the BBS's time left, BBS_TIME_UNKEPT when not kept

// What a reader found wrong beyond the fields themselves, said when the file is refused; empty
// when nothing.
constexpr int BBS_NOTE_SIZE = 96;
extern char   bbs_dropnote[BBS_NOTE_SIZE];

void bbs_readcallinfo(const char* file);
void bbs_readsystemhst(const char* file);
void bbs_readuserinfo(const char* file);
void bbs_readpcboard(const char* file);
void bbs_readdorinfo(const char* file);
void bbs_readsfdoors(const char* file);
void bbs_readdoorsys(const char* file);
void bbs_readchain(const char* file);
void bbs_readdoor32(const char* file);
// "This looks like a DOOR32.SYS: use /D." for a file of at most 11 lines whose first line is
// a comm type 0, 1 or 2 alone, nullptr for any other.
const char* bbs_door32shape(const char* file);
// "This looks like a DOOR.SYS: use /T." for a file of at least 31 lines whose first line is
// "COMn:", nullptr for any other.
const char* bbs_doorsysshape(const char* file);
