#pragma once
// Byte streams shared by the receive benchmarks.
#include <random>
#include <string>

// 1 MiB of printable characters without line breaks.
inline std::string PlainText()
{
    std::string s;
    std::mt19937 rng(1);
    for (int i = 0; i < 1 << 20; ++i)
        s.push_back(char(0x20 + rng() % 95));
    return s;
}
