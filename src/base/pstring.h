#pragma once
// Protocol strings: escape sequences, graphics commands and the strings handed
// to TxEnqueue are length-prefixed byte strings of at most 255 bytes.
#include <cstdint>
#include <cstring>
#include <string_view>

struct PString {
    uint8_t len = 0;
    uint8_t data[255] = {};

    void Clear() { len = 0; }
    // Appends one byte; returns false (and appends nothing) when full.
    bool Push(uint8_t b)
    {
        if (len == 255)
            return false;
        data[len++] = b;
        return true;
    }
    // Appends as much of s as fits.
    void Append(std::string_view s)
    {
        for (char c : s)
            if (!Push(uint8_t(c)))
                break;
    }
    std::string_view View() const { return {reinterpret_cast<const char*>(data), len}; }
};

// A view of bytes handed on by an interpreter; it stays valid until the
// interpreter that returned it is fed again.
struct ByteSpan {
    const uint8_t* data = nullptr;
    int size = 0;
};
