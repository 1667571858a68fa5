// DOS text files: CR bytes are dropped and Ctrl-Z ends the file.
#include "platform/dos.h"
#include "util/util.h"

namespace {

constexpr int DOS_EOF = 26;  // Ctrl-Z
constexpr int SKIP_BUFFER = 1024;

// Reads as utl_readline does and tells how many characters it read before dropping one.
int read_dos_line(char* buffer, int size, std::FILE* f)
{
    int count = 0;
    while (count < size - 1) {
        const int c = std::fgetc(f);
        if (c == EOF) break;
        if (c == DOS_EOF) {
            std::ungetc(c, f);  // stays the end of the file for every later read
            break;
        }
        if (c == '\r') continue;
        buffer[count++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    // The last character read goes: the line feed of every complete line.
    buffer[count > 0 ? count - 1 : 0] = '\0';
    return count;
}

}  // namespace

void utl_readline(char* buffer, int size, std::FILE* f)
{
    if (!buffer || size < 1) return;
    if (!f) {
        buffer[0] = '\0';
        return;
    }
    read_dos_line(buffer, size, f);
}

void utl_skiplines(int count, std::FILE* f)
{
    if (!f) return;
    char scratch[SKIP_BUFFER];
    for (int i = 0; i < count; ++i)
        if (read_dos_line(scratch, SKIP_BUFFER, f) == 0) break;
}

// 1 when nothing but the end is left to read; a Ctrl-Z stays in the stream as the end.
int utl_textend(std::FILE* f)
{
    const int c = std::fgetc(f);
    if (c == EOF) return 1;
    std::ungetc(c, f);
    return c == DOS_EOF;
}

int utl_fileexists(const char* name)
{
    std::FILE* f = dos_fopen(name, "r");
    if (!f) return 0;
    std::fclose(f);
    return 1;
}
