#pragma once
// The settings file: what the user chose between runs (last port and speed,
// screen font, font colour and dimming, bell volume, palette). Read once at
// start, written once at exit, 24 text lines tagged "v4b".
#include "colour/palette.h"
#include "options/bell.h"
#include "screen/screen.h"

#include <QFont>
#include <cstdint>
#include <string>

// The file Kestrix64.cfg in $XDG_CONFIG_HOME (when set and not empty) or in
// $HOME/.config/.
std::string SettingsPath();

// What a settings file asks of the radio items of the popup menu. A
// value out of range in the file is replaced by the design value but must not
// move the check marks, so the window follows these, not the choices.
struct TSettingsMenuMarks {
    // 1..8 checks the "font colour" entry at that place ("Red" .. "swap B/W"); 0 leaves the marks
    int32_t FontColourItem = 0;
    // 0..2 checks the "dimmable text" entry at that index ("enabled" .. "bright #2"); -1 leaves the marks
    int32_t DimItem = -1;

    bool operator==(const TSettingsMenuMarks&) const = default;
};

// What the settings file holds, as one value; the initialisers are the
// values of a first start (no port remembered, the design font, WHITE,
// dimming enabled, the built-in palette, volume 50).
struct TSettings {
    std::string LastPortName;
    int32_t LastPortBaud = 0;
    QFont ScreenFont = DesignScreenFont();
    // The font colour, the dimming, the black/white swap and the palette.
    // Saving takes the palette as shown (the swap applied while
    // SwapBlackWhite is set) and writes the true colours; loading gives the
    // true colours.
    TColours Colours;
    uint8_t BellVolume = 50;

    bool operator==(const TSettings&) const = default;
};

// Reads the settings file into settings, taking each value as it is read,
// and stops at the first damaged line (values already taken stay; the rest
// keep what settings held). The palette is taken only when all 16 of its
// lines are good, and as the file holds it: true colours, without the
// black/white swap, which LoadPaletteAtStart applies afterwards (once,
// whether the palette came from here, the palette file or DefaultPalette).
// True when the whole file was read; on false the caller puts DefaultPalette
// into the palette. marks, when given, receives what the file asks of the menu.
bool LoadSettings(TSettings& settings, TSettingsMenuMarks* marks = nullptr);
// The same from a settings file elsewhere (kestrix64-render --settings).
bool LoadSettingsFile(const std::string& path, TSettings& settings, TSettingsMenuMarks* marks = nullptr);

// Writes the settings file; a failure is shown in a plain message box and the
// previous file is left as it was.
void SaveSettings(const TSettings& settings);

// The program's settings as they stand (the link's remembered port, and the
// given colours, screen font and bell volume), and the way back.
TSettings ProgramSettings(const TColours& colours, const QFont& screenFont, const TBellPlayer& bell);
void TakeProgramSettings(const TSettings& settings, TColours& colours, QFont& screenFont, TBellPlayer& bell);

// The screen font's size as the file keeps it: points at 96 dpi, so the design
// font (16 pixels) is 12.
int32_t FontSizeForSettings(const QFont& font);
// Gives a font the size kept in the file; the same cell comes back whatever
// the screen's dpi. Sizes are held to 1..MaxSettingsFontPoints.
void ApplySettingsFontSize(QFont& font, int32_t points);
constexpr int32_t MaxSettingsFontPoints = 72;
