// The drop-file readers: the first byte picks the format, the rest is the file.
#include <cstring>
#include "door/bbs.h"
#include "fuzz_folder.h"

namespace {

struct Reader {
    char letter;
    void (*read)(const char* file);
};
constexpr Reader READERS[] = {
    {'C', bbs_readcallinfo}, {'E', bbs_readsystemhst}, {'M', bbs_readuserinfo},
    {'P', bbs_readpcboard},  {'R', bbs_readdorinfo},   {'S', bbs_readsfdoors},
    {'T', bbs_readdoorsys},  {'W', bbs_readchain},
};
constexpr std::size_t READER_COUNT = sizeof READERS / sizeof READERS[0];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_enter_folder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    testcon_install();
    fuzz_write_file("DROP.DAT", data + 1, size - 1);
    const Reader* reader = &READERS[0];
    for (const Reader& r : READERS)
        if (r.letter == data[0]) reader = &r;
    if (reader->letter != data[0]) reader = &READERS[data[0] % READER_COUNT];
    std::memset(&caller, 0xAA, sizeof caller);  // whatever was there, the reader sets it
    fuzz_run([&] { reader->read("DROP.DAT"); });
    // Whatever the file held, the name is a text within its field.
    if (std::memchr(caller.caller_name, '\0', sizeof caller.caller_name) == nullptr) std::abort();
    return 0;
}
