// The main tick's own state.
#include "support/core.h"

#include "app/tick.h"

void TickAtStart()
{
    FadeInActive = true;
    FadeInDelay = -90;
    ShownLinkState = -1;
    TickParity = false;
}
