/*
 * Builds the one-line reasons for failure messages: strerror text, a reason for non-regular files,
 * and quoted names with control bytes masked.
 */
#include "render/reasons.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

std::string SystemReason(int err)
{
    return std::strerror(err);
}

std::string NotRegularReason(const struct stat& st)
{
    return S_ISDIR(st.st_mode) ? SystemReason(EISDIR) : "not a regular file";
}

std::string Quoted(const std::string& text)
{
    std::string q = "'";
    for (char c : text)
        q += uint8_t(c) < 0x20 || c == 0x7F ? '?' : c;
    return q + "'";
}
