// The mailer's side: BinkleyTerm-style outbound names and the inbound folder. The tool only
// puts files where the mailer looks and takes what it left; it never opens a connection.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include "sysop/league.h"

namespace {

// The packets sit in a folder of their own beside the flow files, where no mailer takes them
// for mail bundles of its own.
constexpr const char* PACKET_FOLDER = "zntv2";

struct KindExt {
    int         kind;
    const char* ext;  // lower case, as mailers on Unix write their names
};
constexpr KindExt PACKET_EXTS[] = {{LEAGUE_SCORES, ".zlm"}, {LEAGUE_STANDINGS, ".zls"}};

const char* ext_of(int kind)
{
    for (const KindExt& k : PACKET_EXTS)
        if (k.kind == kind) return k.ext;
    return ".zl?";
}

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

std::string league_zone_folder(const LeagueConfig& c, std::uint16_t zone)
{
    if (zone == c.default_zone) return c.outbound;
    char ext[8];
    std::snprintf(ext, sizeof ext, ".%03x", unsigned(zone));
    return c.outbound + ext;
}

std::string league_flow_file(const LeagueConfig& c, const FtnAddress& to)
{
    char name[16];
    std::snprintf(name, sizeof name, "%04x%04x.flo", unsigned(to.net), unsigned(to.node));
    return league_zone_folder(c, to.zone) + "/" + name;
}

std::string league_packet_name(const FtnAddress& named_for, int kind)
{
    char name[16];
    std::snprintf(name, sizeof name, "%04x%04x%s", unsigned(named_for.net),
                  unsigned(named_for.node), ext_of(kind));
    return name;
}

std::string league_packet_path(const LeagueConfig& c, const FtnAddress& to, int kind)
{
    // A board's scores are named for the board, the hub's standings for the member they go
    // to: one name per sender at the hub's inbound, and a newer packet not yet carried simply
    // takes the older one's place.
    const std::string name = league_packet_name(kind == LEAGUE_SCORES ? c.address : to, kind);
    if (c.outbound.empty()) return c.outbox + "/" + name;
    return league_zone_folder(c, to.zone) + "/" + PACKET_FOLDER + "/" + name;
}

std::vector<std::string> league_inbound_files(const LeagueConfig& c, int kind)
{
    std::vector<std::string> files;
    std::error_code          error;
    const std::string        ext = ext_of(kind);
    for (const auto& e : std::filesystem::directory_iterator(c.inbound, error)) {
        std::error_code type_error;
        if (!e.is_regular_file(type_error)) continue;
        // Mailers may change the case of a name on the way; the extension decides.
        if (lower(e.path().extension().string()) == ext) files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}
