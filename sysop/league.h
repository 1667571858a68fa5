// The league commands of zntv2-sysop and what they share: the mailer's folders, the league
// journal, and the standings as bulletin lines.
#pragma once
#include <string>
#include <vector>
#include "game/league.h"

// --- league_outbound.cpp: where a packet for an address goes, and what comes in ----------
// The BinkleyTerm-style outbound folder of a zone: the default zone's is the outbound itself,
// every other zone's sits beside it as OUTBOUND.zzz (three hex digits).
std::string league_zone_folder(const LeagueConfig& c, std::uint16_t zone);
std::string league_flow_file(const LeagueConfig& c, const FtnAddress& to);  // NNNNnnnn.flo
// Where a packet for to is put: next to the flow files, or in the plain outbox.
std::string league_packet_path(const LeagueConfig& c, const FtnAddress& to, int kind);
std::string league_packet_name(const FtnAddress& named_for, int kind);  // e.g. 0064000a.zlm
// The files of the inbound that carry packets of this kind, in name order.
std::vector<std::string> league_inbound_files(const LeagueConfig& c, int kind);

// --- league_journal.cpp: a send or toss all done or not begun --------------------------
// The operations are written to ZNTV2.LJN (whole, with a checksum) before any file changes,
// then carried out; each may be carried out again with the same result, so a start after a
// kill finishes them.
struct LeagueOp {
    enum Kind : std::uint8_t { PUT = 1, SEND = 2, DROP = 3 } kind;
    std::string path;  // PUT, SEND: the file written whole; DROP: the file removed
    std::string data;  // DROP: the file's mark, so a packet of the same name that came in
                       // since is never the one removed
    std::string flow;  // SEND: the flow file that names path for the mailer ("" with an outbox)
};
// Writes the journal, carries it out and removes it; false after saying what failed (the
// journal then stays, and the next league command finishes it).
bool        league_commit(const LeagueConfig& c, const std::vector<LeagueOp>& ops);
std::string league_file_mark(const std::string& bytes);  // checksum and size
bool        league_same_file(const std::string& path, const std::string& mark);
// A journal left by a killed command, finished; false after saying why it could not be.
bool league_recover();

// --- bulletin.cpp ------------------------------------------------------------------------
// A stored text as the door shows it: each byte a code page 437 character, a control byte
// (which would act on the terminal showing the bulletin) as "?".
std::string bulletin_field(const char* text, std::size_t size);

// --- league_bulletin.cpp ---------------------------------------------------------------
struct BulletinLine {
    int         color;  // PC colour 0-15
    std::string text;   // code page 437
};
// The standings as the bulletin shows them; false (said on standard error) when there are none.
bool        league_bulletin_lines(bool ansi, std::vector<BulletinLine>* out);
std::string league_bulletin_json();
// One static page: code page 437 turned into Unicode, the colours as CSS, no scripts.
std::string bulletin_html(const std::string& title, const std::vector<BulletinLine>& lines);
