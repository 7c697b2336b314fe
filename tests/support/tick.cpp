// The main tick's own state.
#include "support/core.h"

#include "app/tick.h"

void TickAtStart()
{
    TickState = TMainTick{};
}
