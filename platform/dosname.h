// DOS file names on a host whose disk tells letter cases apart.
#pragma once
#include <string>

// The host path that DOS, blind to letter case, would open for the name: "\" separates
// folders; each folder and the final name that does not exist as given is matched regardless
// of case (the exact spelling wins; among several others the first in byte order). A part
// with no match keeps the spelling given, so a new file is created with the program's name.
std::string dos_resolve_name(const char* name);

// A file or folder this program has just made at path takes its folder's owner (when the
// program may give it away: as root) and group (when the program is in it), and the group's
// right to write when the folder grants it: a sysop's tool run as root, or one node run as
// another user, leaves nothing the BBS's own user cannot read and replace.
void dos_fit_to_folder(int fd, const std::string& path);

// The folder the running program's file is in, as a whole path ("" when it cannot be told).
std::string dos_programfolder();
