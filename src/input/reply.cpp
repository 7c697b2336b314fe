/*
 * MayReply allows answers only while the link is open and no paste runs. SendReply also skips
 * empty byte strings.
 */
#include "input/reply.h"

#include "input/terminal.h"
#include "serial/port.h"
#include "serial/rings.h"

bool MayReply(const Terminal& t)
{
    return LinkIsOpen() && t.paste.Pos == 0;
}

void SendReply(const Terminal& t, std::string_view bytes, TxWait wait)
{
    if (!bytes.empty() && MayReply(t))
        TxEnqueue(bytes, wait);
}
