#include "options/bell.h"

std::atomic<uint8_t> BellPending{0};
std::atomic<uint8_t> BellVolume{50};

void QueueBell()
{
    uint8_t n = BellPending.load();
    while (n < 16 && !BellPending.compare_exchange_weak(n, uint8_t(n + 1))) {
    }
}
