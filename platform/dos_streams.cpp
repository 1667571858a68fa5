// Where the program's own standard streams lead.
#include <sys/stat.h>
#include <unistd.h>
#include "platform/dos.h"

int dos_stderr_is_stdout()
{
    struct stat out {
    }, err{};
    if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return 0;
    return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}
