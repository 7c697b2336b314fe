#pragma once
// The one road of everything the terminal sends on its own: the ACK to an
// ENQ, the cursor position and graphics size reports, the mouse reports and
// the wheel's arrow keys. The device is answered only while the link is open
// and no paste is running; otherwise the bytes are dropped.
#include <string_view>

bool MayReply();
void SendReply(std::string_view bytes);
