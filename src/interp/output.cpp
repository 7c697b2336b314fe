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
    // Nearly every byte answers nothing: no copy then.
    if (Pending.len == 0)
        return {Taken.data, 0};
    Taken = Pending;
    Pending.Clear();
    return {Taken.data, Taken.len};
}

void ResetTerminalOutput()
{
    Pending.Clear();
}
