// The installation found from the running program's own path.
#include "platform/host_paths.h"
#include <filesystem>
#include <system_error>

std::string host_installed_file(const char* package, const char* name)
{
    std::error_code             error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "";
    // The first parent drops the program's file name, the second its folder: /opt/x/bin/door leads
    // to /opt/x/share.
    const std::filesystem::path file = self.parent_path().parent_path() / "share" / package / name;
    // With the error argument a failed lookup yields false instead of throwing.
    return std::filesystem::is_regular_file(file, error) ? file.string() : "";
}
