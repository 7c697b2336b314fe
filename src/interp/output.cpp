#include "interp/output.h"

namespace {
PString Pending;
PString Taken;
}

void QueueTerminalOutput(std::string_view bytes)
{
    Pending.Append(bytes);
}

ByteSpan TakeTerminalOutput()
{
    Taken = Pending;
    Pending.Clear();
    return {Taken.data, Taken.len};
}

void ResetTerminalOutput()
{
    Pending.Clear();
}
