// What every fuzz target shares: a game folder of its own, and the test console, whose
// exits come back as DosExit so that an input which ends the program ends only that input.
#pragma once
#include <stdlib.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include "platform/testcon.h"

// Makes a fresh folder under the temporary folder and works in it from the start (the game
// files are named in the current folder); it goes at exit. The names on the command line
// (corpus folders, inputs, where findings go) are made absolute first, so they still mean
// what they meant where the fuzzer was started, and findings land there by default.
inline void fuzz_enter_folder(int* argc, char*** argv)
{
    static std::vector<std::string> args;
    static std::vector<char*>       pointers;
    const std::filesystem::path     started = std::filesystem::current_path();
    bool                            prefix_given = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
            const std::string f = flag;
            if (arg.rfind(f, 0) == 0) {
                prefix_given = prefix_given || f == "-artifact_prefix=";
                const std::string value = arg.substr(f.size());
                if (!value.empty() && value[0] != '/') arg = f + (started / value).string();
            }
        }
        if (i > 0 && !arg.empty() && arg[0] != '-' && arg[0] != '/') arg = (started / arg).string();
        args.push_back(arg);
    }
    if (!prefix_given) args.push_back("-artifact_prefix=" + started.string() + "/");
    for (std::string& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();

    static std::string folder =
        (std::filesystem::temp_directory_path() / "zntv2-fuzz-XXXXXX").string();
    if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) {
        std::perror("fuzz folder");
        std::abort();
    }
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
}

inline void fuzz_write_file(const char* name, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

// Runs one step of the program as the game would; an exit or a wait for keys that will never
// come ends the input there, as it would end the visit. With ZNTV2_FUZZ_SHOW set, the local
// screen and how it ended go to standard error, for looking into one input.
template <typename Step> void fuzz_run(Step step)
{
    std::string ended = "returned";
    try {
        step();
    } catch (const DosExit& e) {
        ended = "exit code " + std::to_string(e.code);
    } catch (const TestKeysExhausted&) {
        ended = "waiting for a key";
    }
    if (std::getenv("ZNTV2_FUZZ_SHOW"))
        std::fprintf(stderr, "%s\n--- %s\n", testcon_screen().c_str(), ended.c_str());
}
