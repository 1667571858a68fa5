// The log: lines appended with one write each, trimmed to its newer half when it grows too big.
#include "util/log.h"
#include <cstdarg>
#include <cstdio>
#include <string>
#include "platform/dos.h"
#include "util/util.h"

namespace {

constexpr int LINE_SIZE = 1024;  // room for a caller's whole name and the text after it

std::string   log_name;
std::string   guard_name;
std::uint32_t min_free_bytes = 0;
bool          log_open = false;
const char*   end_reason = nullptr;
std::string   node_shown = "-";
std::string   caller_shown = "-";

std::uint64_t free_bytes()
{
    DosDiskFree df{};
    if (dos_getdiskfree(0, &df) != 0) return 0;
    return std::uint64_t(df.avail_clusters) * df.bytes_per_sector * df.sectors_per_cluster;
}

// Keeps the lines after the middle of the file; the first line kept starts after a line end.
void trim_if_full(std::size_t adding, long size)
{
    if (size + static_cast<long>(adding) <= LOG_LIMIT) return;
    std::FILE* f = dos_fopen(log_name.c_str(), "rb");
    if (!f) return;
    std::string       all(static_cast<std::size_t>(size), '\0');
    const std::size_t got = std::fread(all.data(), 1, all.size(), f);
    std::fclose(f);
    all.resize(got);
    const std::size_t cut = all.find('\n', all.size() / 2);
    const std::string kept = cut == std::string::npos ? std::string() : all.substr(cut + 1);
    dos_replacefile(log_name.c_str(), kept.data(), kept.size());
}

}  // namespace

void utl_logopen(const char* name, const char* guard, std::uint32_t min_free)
{
    log_name = name ? name : "";
    guard_name = guard ? guard : "";
    min_free_bytes = min_free;
    log_open = !log_name.empty();
    end_reason = nullptr;
    node_shown = caller_shown = "-";
}

void utl_lognode(const char* node) { node_shown = node && *node ? node : "-"; }

void utl_logcaller(const char* name) { caller_shown = name && *name ? name : "-"; }

void utl_logclose() { log_open = false; }

void utl_log(const char* fmt, ...)
{
    if (!log_open || (!guard_name.empty() && !utl_fileexists(guard_name.c_str()))) return;
    int year, month, day, hour, minute, second, hundredths;
    dos_getdate(&year, &month, &day);
    dos_gettime(&hour, &minute, &second, &hundredths);
    char line[LINE_SIZE];
    int  n = std::snprintf(
         line, sizeof line, "%04d-%02d-%02d %02d:%02d:%02d [node %s, pid %ld, %s] ", year, month,
         day, hour, minute, second, node_shown.c_str(), dos_getpid(), caller_shown.c_str());
    if (n < 0 || n >= LINE_SIZE - 1) n = LINE_SIZE - 2;
    std::va_list args;
    va_start(args, fmt);
    std::vsnprintf(line + n, sizeof line - static_cast<std::size_t>(n) - 1, fmt, args);
    va_end(args);
    std::string text = line;
    // One event, one line: a line end or other control inside a name would split or garble it.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    text += '\n';
    if (free_bytes() < std::uint64_t(min_free_bytes) + text.size()) return;
    // A folder or a device standing in the log's place is left alone; so is the line.
    DosFileInfo info{};
    const bool  there = dos_fileinfo(log_name.c_str(), &info) == 0;
    if (there && !info.regular) return;
    if (there) trim_if_full(text.size(), info.size);
    dos_appendfile(log_name.c_str(), text.data(), text.size());
}

void utl_logreason(const char* why)
{
    if (!end_reason) end_reason = why;
}

const char* utl_logreason_given() { return end_reason; }
