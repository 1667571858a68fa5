// Where the program's own standard streams lead.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include "platform/dos.h"

// The result is a static buffer, so the next call overwrites it; the looked-up name lies in the
// local buffer and must be copied before returning.
const char* dos_username()
{
    static char name[64];
    const uid_t uid = geteuid();
    passwd      entry{}, *found = nullptr;
    char        buffer[1024];
    // A user without an entry gives 0 with found null, hence both tests.
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        std::snprintf(name, sizeof name, "%s", found->pw_name);
    else
        std::snprintf(name, sizeof name, "uid %u", unsigned(uid));
    return name;
}

int host_stderr_is_stdout()
{
    struct stat out {
    }, err{};
    if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return 0;
    return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}
