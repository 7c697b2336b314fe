#include "interp/output.h"

ByteSpan TTerminalOutput::Take()
{
    // Nearly every byte answers nothing: no copy then.
    if (Pending.len == 0)
        return {Taken.data, 0};
    Taken = Pending;
    Pending.Clear();
    return {Taken.data, Taken.len};
}
