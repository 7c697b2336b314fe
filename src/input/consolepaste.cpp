#include "input/consolepaste.h"

#include "input/paste.h"
#include "interp/terminal.h"

#include <string>

void StartPasteFor(const TTerminalCore& t, std::string_view rawText)
{
    if (Paste.Pos != 0)
        return;
    StartPaste(rawText);
    const std::string_view opening = PasteOpening(t);
    if (Paste.Pos == 0 || opening.empty())
        return;
    // The conversion drops ESC, so the frame goes around its result.
    Paste.Buffer = std::string(opening) + Paste.Buffer + std::string(PasteClosing(t));
    Paste.Size = int32_t(Paste.Buffer.size());
}
