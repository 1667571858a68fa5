// Looking for texts in what reached the local screen.
#pragma once
#include <string>

inline int count_of(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

inline bool has(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}

// The screen text with the CRs of the line ends dropped.
inline std::string without_cr(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c != '\r') out += c;
    return out;
}
