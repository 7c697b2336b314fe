#pragma once
// Colour values as the program keeps them: red in bits 0-7, green in bits
// 8-15, blue in bits 16-23, top byte 0 (0x0000FF is pure red). Qt wants
// 0xAARRGGBB; convert only at the edge.
#include <QColor>
#include <QRgb>
#include <cstdint>

constexpr uint32_t clBlack = 0x000000;
constexpr uint32_t clMaroon = 0x000080;
constexpr uint32_t clGreen = 0x008000;
constexpr uint32_t clGray = 0x808080;
constexpr uint32_t clSilver = 0xC0C0C0;
constexpr uint32_t clRed = 0x0000FF;
constexpr uint32_t clLime = 0x00FF00;
constexpr uint32_t clYellow = 0x00FFFF;
constexpr uint32_t clAqua = 0xFFFF00;
constexpr uint32_t clWhite = 0xFFFFFF;
// No colour: a label with it has a transparent background.
constexpr uint32_t clNone = 0x1FFFFFFF;
// The control's own default colour.
constexpr uint32_t clDefault = 0x20000000;

constexpr QRgb ColourToQRgb(uint32_t v)
{
    return 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}

constexpr uint32_t QRgbToColour(QRgb q)
{
    return ((q >> 16) & 0xFFu) | (q & 0xFF00u) | ((q & 0xFFu) << 16);
}

inline QColor ToQColor(uint32_t v)
{
    return QColor::fromRgb(ColourToQRgb(v));
}
