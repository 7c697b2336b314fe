#include "input/reply.h"

#include "input/paste.h"
#include "serial/port.h"
#include "serial/rings.h"

bool MayReply()
{
    return LinkIsOpen() && Paste.Pos == 0;
}

void SendReply(std::string_view bytes, TxWait wait)
{
    if (!bytes.empty() && MayReply())
        TxEnqueue(bytes, wait);
}
