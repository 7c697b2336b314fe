#pragma once
// What the interpreters answer the device with: the cursor position report
// and the graphics size report. They only queue it here; the receive
// dispatcher takes it after every byte and hands it to the reply path, which
// alone decides whether the device may be answered now.
#include "base/pstring.h"

#include <string_view>

struct TTerminalOutput {
    PString Pending;
    PString Taken;

    // Adds bytes to the answer (as much as fits in 255 bytes).
    void Queue(std::string_view bytes) { Pending.Append(bytes); }
    // The answer queued since the last call, which empties the queue. The
    // span stays valid until the next call of Take.
    ByteSpan Take();
};
