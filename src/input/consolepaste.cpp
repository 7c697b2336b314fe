#include "input/consolepaste.h"

#include "input/paste.h"
#include "interp/terminal.h"

#include <string>

void StartPasteFor(const TTerminalCore& t, std::string_view rawText)
{
    if (PastePos != 0)
        return;
    StartPaste(rawText);
    const std::string_view opening = PasteOpening(t);
    if (PastePos == 0 || opening.empty())
        return;
    // The conversion drops ESC, so the frame goes around its result.
    PasteBuffer = std::string(opening) + PasteBuffer + std::string(PasteClosing(t));
    PasteSize = int32_t(PasteBuffer.size());
}
