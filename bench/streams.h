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

// Lines of 1 to 79 printable characters ending CR LF after a prefix, at least
// size bytes in all.
inline std::string Lines(const std::string& prefix, unsigned seed, size_t size = 1 << 20)
{
    std::string s = prefix;
    std::mt19937 rng(seed);
    while (s.size() < size) {
        const int n = 1 + int(rng() % 79);
        for (int i = 0; i < n; ++i)
            s.push_back(char(0x21 + rng() % 94));
        s += "\r\n";
    }
    return s;
}
