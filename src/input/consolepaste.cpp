#include "input/consolepaste.h"

#include "input/terminal.h"

#include <string>

void StartPasteFor(Terminal& t, std::string_view rawText)
{
    TPasteEngine& paste = t.paste;
    if (paste.Pos != 0)
        return;
    StartPaste(paste, rawText);
    const std::string_view opening = PasteOpening(t);
    if (paste.Pos == 0 || opening.empty())
        return;
    // The conversion drops ESC, so the frame goes around its result.
    paste.Buffer = std::string(opening) + paste.Buffer + std::string(PasteClosing(t));
    paste.Size = int32_t(paste.Buffer.size());
}
