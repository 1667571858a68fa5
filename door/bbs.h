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

void bbs_parseargs(int argc, char** argv);
[[noreturn]] void bbs_fatal(const char* fmt, ...) BBS_PRINTF(1, 2);
void bbs_setlocal(const char* port, const char* remote, const char* first, const char* last);
void bbs_startup();

void bbs_readcallinfo(const char* file);
void bbs_readsystemhst(const char* file);
void bbs_readuserinfo(const char* file);
void bbs_readpcboard(const char* file);
void bbs_readdorinfo(const char* file);
void bbs_readsfdoors(const char* file);
void bbs_readdoorsys(const char* file);
void bbs_readchain(const char* file);
