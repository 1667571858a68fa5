// Where the installed programs keep what they come with.
#pragma once
#include <string>

// The file share/<package>/<name> of the installation this program runs from (its bin/
// folder's parent), or "" when there is none.
std::string host_installed_file(const char* package, const char* name);
