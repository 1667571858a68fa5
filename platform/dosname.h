// DOS file names on a host whose disk tells letter cases apart.
#pragma once
#include <string>

// The host path that DOS, blind to letter case, would open for the name: "\" separates
// folders; each folder and the final name that does not exist as given is matched regardless
// of case (the exact spelling wins; among several others the first in byte order). A part
// with no match keeps the spelling given, so a new file is created with the program's name.
std::string dos_resolve_name(const char* name);
