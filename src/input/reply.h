#pragma once
// The one road of everything the terminal sends on its own: the ACK to an
// ENQ, the cursor position and graphics size reports, the mouse reports and
// the wheel's arrow keys. The device is answered only while the link is open
// and no paste is running; otherwise the bytes are dropped.
#include "serial/rings.h"

#include <string_view>

struct Terminal;

bool MayReply(const Terminal& t);
// wait: Never for what the receive path answers (a device that sends queries
// and does not read must not stall the screen), Paced for what the user does
// (a click waits for room like a key).
void SendReply(const Terminal& t, std::string_view bytes, TxWait wait);
