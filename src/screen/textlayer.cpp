#include "screen/textlayer.h"

#include "colour/colourvalue.h"
#include "screen/screen.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace {
// Glyph sets kept at once; a program that cycles through more colour
// combinations than this simply renders them again.
constexpr size_t MaxGlyphSets = 512;

constexpr uint32_t AllRows = (1u << ScreenRows) - 1;

// Bits top - 1 .. bottom - 1: display rows top..bottom.
constexpr uint32_t RowBits(int top, int bottom)
{
    return (AllRows >> (ScreenRows - bottom)) & ~((1u << (top - 1)) - 1);
}

uint32_t* Line32(uchar* line)
{
    return reinterpret_cast<uint32_t*>(line);
}

// A glyph's row is a few pixels: copied in blocks of fixed size, which the
// compiler turns into a few moves, rather than by a call of memcpy per row.
inline void CopyPixels(uint32_t* dst, const uint32_t* src, int count)
{
    int x = 0;
    for (; x + 4 <= count; x += 4)
        std::memcpy(dst + x, src + x, 16);
    if (x + 2 <= count) {
        std::memcpy(dst + x, src + x, 8);
        x += 2;
    }
    if (x < count)
        dst[x] = src[x];
}
}

// The 256 glyphs of one text colour, background colour and style, rendered on
// first use. A glyph is its cell's pixels, row after row, in plain memory: a
// glyph copy then reads nothing through QImage's calls.
struct TextLayer::GlyphSet {
    std::unique_ptr<uint32_t[]> tiles[256];
};

TextLayer::TextLayer() = default;
TextLayer::~TextLayer() = default;

void TextLayer::Resize(int cellWidth, int cellHeight)
{
    cellW_ = std::max(cellWidth, 1);
    cellH_ = std::max(cellHeight, 1);
    image_ = QImage(cellW_ * ScreenCols, cellH_ * ScreenRows, QImage::Format_RGB32);
    image_.fill(ColourToQRgb(clBlack));
    blank_ = clBlack;
    marked_ = 0;
    bits_ = image_.bits();
    bytesPerLine_ = image_.bytesPerLine();
    for (int r = 0; r < ScreenRows; ++r)
        slot_[r] = r;
    blankFrom_.fill(ScreenCols + 1);
    for (auto& due : glyphsDueCols_)
        due.reset();
    glyphs_.clear();
    lastSet_ = nullptr;
    lastKey_ = ~0ull;
    allChanged_ = true;
    ++generation_;
}

void TextLayer::SetFont(const QFont& font)
{
    SettleAll(); // glyphs still to draw are those of the font before
    font_ = font;
    ascent_ = QFontMetrics(font_).ascent();
    glyphs_.clear();
    lastSet_ = nullptr;
    lastKey_ = ~0ull;
}

void TextLayer::SelectGlyphSet(uint64_t key)
{
    auto it = glyphs_.find(key);
    if (it == glyphs_.end()) {
        if (glyphs_.size() >= MaxGlyphSets) {
            SettleAll(); // glyphs still to draw point into the sets
            glyphs_.clear();
        }
        it = glyphs_.emplace(key, std::make_unique<GlyphSet>()).first;
    }
    lastSet_ = it->second.get();
    lastKey_ = key;
}

inline const uint32_t* TextLayer::Glyph(uint8_t ch, uint32_t fg, uint32_t bg, uint8_t style)
{
    // Text mostly comes in runs of one colour set: the set of the last glyph
    // is kept at hand.
    const uint64_t key = (uint64_t(fg & 0xFFFFFF) << 32) | (uint64_t(bg & 0xFFFFFF) << 8) | style;
    if (key != lastKey_)
        SelectGlyphSet(key);
    std::unique_ptr<uint32_t[]>& tile = lastSet_->tiles[ch];
    if (!tile)
        tile = RenderGlyph(ch, fg, bg, style);
    return tile.get();
}

std::unique_ptr<uint32_t[]> TextLayer::RenderGlyph(uint8_t ch, uint32_t fg, uint32_t bg, uint8_t style) const
{
    QImage image(cellW_, cellH_, QImage::Format_RGB32);
    // The text is drawn opaque: its cell is filled with the background first.
    image.fill(ColourToQRgb(bg));
    QFont f = font_;
    f.setBold(style & StyleBold);
    f.setUnderline(style & StyleUnderline);
    const char32_t cp = ch < 0x7F ? char32_t(ch) : HighCharTable[ch - 0x7F];
    {
        QPainter p(&image);
        p.setFont(f);
        p.setPen(ToQColor(fg));
        p.drawText(0, ascent_, QString::fromUcs4(&cp, 1));
    }
    auto tile = std::make_unique<uint32_t[]>(size_t(cellW_) * size_t(cellH_));
    for (int y = 0; y < cellH_; ++y)
        std::memcpy(tile.get() + size_t(y) * size_t(cellW_), image.constScanLine(y), size_t(cellW_) * 4);
    return tile;
}

void TextLayer::DrawGlyph(int col, int row, uint8_t ch, uint32_t fg, uint32_t bg, uint8_t style)
{
    if (col < 1 || col > ScreenCols || row < 1 || row > ScreenRows || bits_ == nullptr)
        return;
    // The glyph is copied when its band is next read; a row blanked or
    // scrolled off before that never copies it.
    const int band = slot_[row - 1];
    glyphsDue_[band][size_t(col - 1)] = Glyph(ch, fg, bg, style);
    glyphsDueCols_[band].set(size_t(col - 1));
    // A glyph at the first cell still to blank covers it: text written from
    // the left into a blank row leaves only the rest of the row to blank.
    if (blankFrom_[band] == col)
        blankFrom_[band] = col + 1;
    marked_ |= 1u << band;
    changedRows_ |= 1u << (row - 1);
    ++generation_;
}

uint32_t TextLayer::BandsOf(int top, int bottom) const
{
    uint32_t bands = 0;
    for (int row = top; row <= bottom; ++row)
        bands |= 1u << slot_[row - 1];
    return bands;
}

void TextLayer::FillSpan(int band, int left, int right, uint32_t px) const
{
    uchar* first = bits_ + band * cellH_ * bytesPerLine_;
    const int width = image_.width();
    // Whole lines without padding between them make the band one run.
    if (left == 1 && right == ScreenCols && bytesPerLine_ == qsizetype(width) * 4) {
        std::fill_n(Line32(first), size_t(width) * size_t(cellH_), px);
        return;
    }
    const int x = (left - 1) * cellW_;
    const int w = (right - left + 1) * cellW_;
    for (int y = 0; y < cellH_; ++y)
        std::fill_n(Line32(first + y * bytesPerLine_) + x, w, px);
}

void TextLayer::BlankFrom(int band, int col, uint32_t px)
{
    // Cells already put off in another colour are filled first; glyphs due
    // in the blanked cells are dropped.
    if (blankFrom_[band] <= ScreenCols && blankPx_[band] != px)
        Settle(band);
    blankFrom_[band] = std::min(blankFrom_[band], col);
    blankPx_[band] = px;
    glyphsDueCols_[band] &= ~(~std::bitset<ScreenCols>() << size_t(col - 1));
}

void TextLayer::Settle(int band) const
{
    const int from = blankFrom_[band];
    if (from <= ScreenCols) {
        blankFrom_[band] = ScreenCols + 1;
        FillSpan(band, from, ScreenCols, blankPx_[band]);
    }
    CopyDueGlyphs(band);
}

void TextLayer::SettleForPaint(int band) const
{
    // Cells still to blank are painted as a fill, unless a glyph lies in them.
    if ((glyphsDueCols_[band] >> size_t(blankFrom_[band] - 1)).any())
        Settle(band);
    else
        CopyDueGlyphs(band);
}

void TextLayer::CopyDueGlyphs(int band) const
{
    if (glyphsDueCols_[band].none())
        return;
    const qsizetype stride = bytesPerLine_ / 4;
    for (int col = 0; col < ScreenCols; ++col) {
        if (!glyphsDueCols_[band][size_t(col)])
            continue;
        const uint32_t* src = glyphsDue_[band][size_t(col)];
        uint32_t* dst = Line32(bits_ + band * cellH_ * bytesPerLine_) + col * cellW_;
        for (int y = 0; y < cellH_; ++y, src += cellW_, dst += stride)
            CopyPixels(dst, src, cellW_);
    }
    glyphsDueCols_[band].reset();
}

void TextLayer::SettleRows(int top, int bottom) const
{
    for (int row = top; row <= bottom; ++row)
        Settle(slot_[row - 1]);
}

void TextLayer::SettleAll() const
{
    for (int band = 0; band < ScreenRows; ++band)
        Settle(band);
}

void TextLayer::FillWhole(uint32_t colour)
{
    const uint32_t bands = colour == blank_ ? marked_ : (1u << ScreenRows) - 1;
    if (bands == 0)
        return; // already blank in this colour
    const uint32_t px = ColourToQRgb(colour);
    for (int row = 1; row <= ScreenRows; ++row) {
        if (bands & (1u << slot_[row - 1])) {
            BlankFrom(slot_[row - 1], 1, px);
            changedRows_ |= 1u << (row - 1);
        }
    }
    blank_ = colour;
    marked_ = 0;
    ++generation_;
}

void TextLayer::FillCells(int left, int top, int right, int bottom, uint32_t colour)
{
    if (image_.isNull() || left > right || top > bottom)
        return;
    if (left == 1 && right == ScreenCols && top == 1 && bottom == ScreenRows) {
        FillWhole(colour);
        return;
    }
    const uint32_t px = ColourToQRgb(colour);
    const bool wholeRows = left == 1 && right == ScreenCols;
    for (int row = top; row <= bottom; ++row) {
        // Cells to the end of the row are blanked when they are next read.
        if (right == ScreenCols) {
            BlankFrom(slot_[row - 1], left, px);
            continue;
        }
        Settle(slot_[row - 1]);
        FillSpan(slot_[row - 1], left, right, px);
    }
    RowsChanged(top, bottom);
    // Whole rows in the blank colour are blank again; anything else in
    // another colour may not be.
    if (colour == blank_ && wholeRows)
        marked_ &= ~BandsOf(top, bottom);
    else if (colour != blank_)
        marked_ |= BandsOf(top, bottom);
    ++generation_;
}

void TextLayer::ScrollRows(int left, int top, int right, int bottom, int dir, uint32_t fill)
{
    if (image_.isNull())
        return;
    if (top < bottom) {
        if (left == 1 && right == ScreenCols) {
            // Whole rows: rotate the row map; the band that falls off becomes
            // the blank row.
            auto first = slot_.begin() + (top - 1);
            auto last = slot_.begin() + bottom;
            if (dir > 0)
                std::rotate(first, first + 1, last);
            else
                std::rotate(first, last - 1, last);
            if (top == 1 && bottom == ScreenRows)
                ScreenScrolled(dir);
            else
                RowsChanged(top, bottom);
        } else {
            RowsChanged(top, bottom);
            SettleRows(top, bottom);
            // Cells copied from a marked band may carry its pixels along.
            if (marked_ & BandsOf(top, bottom))
                marked_ |= BandsOf(top, bottom);
            const size_t offset = size_t(left - 1) * cellW_ * 4;
            const size_t bytes = size_t(right - left + 1) * cellW_ * 4;
            // Each row is its own band, so copying row by row in the direction
            // of the move reads every source row before it is overwritten.
            if (dir > 0) {
                for (int row = top; row < bottom; ++row)
                    for (int y = 0; y < cellH_; ++y)
                        std::memcpy(BandLine(row, y) + offset, BandLine(row + 1, y) + offset, bytes);
            } else {
                for (int row = bottom; row > top; --row)
                    for (int y = 0; y < cellH_; ++y)
                        std::memcpy(BandLine(row, y) + offset, BandLine(row - 1, y) + offset, bytes);
            }
        }
    }
    const int blank = dir > 0 ? bottom : top;
    FillCells(left, blank, right, blank, fill);
}

void TextLayer::ShiftCells(int left, int right, int row, int dir, uint32_t fill)
{
    if (image_.isNull())
        return;
    if (left < right) {
        Settle(slot_[row - 1]);
        const size_t cell = size_t(cellW_) * 4;
        const size_t bytes = size_t(right - left) * cell;
        const size_t at = size_t(left - 1) * cell;
        for (int y = 0; y < cellH_; ++y) {
            uchar* line = BandLine(row, y);
            if (dir > 0)
                std::memmove(line + at + cell, line + at, bytes);
            else
                std::memmove(line + at, line + at + cell, bytes);
        }
    }
    const int blank = dir > 0 ? left : right;
    FillCells(blank, row, blank, row, fill);
}

void TextLayer::RowsChanged(int top, int bottom)
{
    changedRows_ |= RowBits(top, bottom);
}

void TextLayer::ScreenScrolled(int dir)
{
    // A changed row moves with the picture; the row that comes in is blanked
    // (and marked) by the caller, the one that leaves is gone.
    changedRows_ = dir > 0 ? changedRows_ >> 1 : (changedRows_ << 1) & AllRows;
    // A row can show what a row showed before only within the screen: past
    // that every row has changed, and the count stops.
    scrolledUp_ = std::clamp(scrolledUp_ + (dir > 0 ? 1 : -1), -ScreenRows, ScreenRows);
}

TextChanges TextLayer::TakeChanges()
{
    TextChanges changes{changedRows_, scrolledUp_, allChanged_ || changedRows_ == AllRows};
    if (changes.all)
        changes = {AllRows, 0, true};
    changedRows_ = 0;
    scrolledUp_ = 0;
    allChanged_ = false;
    return changes;
}

uint32_t TextLayer::Pixel(int x, int y) const
{
    if (image_.isNull() || x < 0 || y < 0 || x >= image_.width() || y >= image_.height())
        return 0;
    const int row = y / cellH_ + 1;
    Settle(slot_[row - 1]);
    return QRgbToColour(reinterpret_cast<const QRgb*>(BandLine(row, y % cellH_))[x]);
}

QImage TextLayer::Compose() const
{
    QImage out(image_.size(), QImage::Format_RGB32);
    if (image_.isNull())
        return out;
    const size_t lineBytes = size_t(image_.width()) * 4;
    SettleAll();
    ForEachBandRun([&](int row, int rows, int band) {
        for (int y = 0; y < rows * cellH_; ++y)
            std::memcpy(out.scanLine((row - 1) * cellH_ + y), bits_ + (band * cellH_ + y) * bytesPerLine_, lineBytes);
    });
    return out;
}

void TextLayer::Paint(QPainter& painter) const
{
    if (image_.isNull())
        return;
    for (int row = 1; row <= ScreenRows; ++row) {
        const int band = slot_[row - 1];
        SettleForPaint(band);
        // The cells still to blank are painted blank, not filled in the
        // layer first and then copied.
        const int shown = std::min(blankFrom_[band] - 1, ScreenCols) * cellW_;
        const int y = (row - 1) * cellH_;
        if (shown > 0)
            painter.drawImage(QPoint(0, y), image_, QRect(0, band * cellH_, shown, cellH_));
        if (shown < image_.width())
            painter.fillRect(QRect(shown, y, image_.width() - shown, cellH_), QColor::fromRgb(blankPx_[band]));
    }
}
