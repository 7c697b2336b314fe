#pragma once
// The text layer bitmap. Characters are painted as glyphs of the screen font
// into cells of CellWidth x CellHeight pixels. The 24 cell rows are kept as
// bands of one image whose order is given by a row map, so that scrolling a
// region of whole rows moves no pixels: it rotates the map and blanks one band.
// Glyphs are rendered once per character and colour set and then copied.
#include <QFont>
#include <QImage>
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <unordered_map>

class QPainter;

// The screen's size in cells.
constexpr int ScreenCols = 80;
constexpr int ScreenRows = 24;

// What changed on the layer since the last TextLayer::TakeChanges, for a
// window that keeps the picture it showed: it moves that picture up by
// scrolledUp rows (down when negative), then repaints the changedRows.
// Every display row not in changedRows then shows what it shows on the layer.
struct TextChanges {
    // Bit r - 1 set: display row r must be repainted.
    uint32_t changedRows = 0;
    // Whole-screen scrolls, up minus down: a row not in changedRows shows
    // what display row r + scrolledUp showed at the last call.
    int scrolledUp = 0;
    // Everything must be repainted (the first call, a resize, every row
    // changed): changedRows then holds every row and scrolledUp is 0.
    bool all = false;
};

class TextLayer {
public:
    TextLayer();
    ~TextLayer();

    // Sizes the layer to 80 x 24 cells of the given size; the content becomes
    // black. The glyph cache is dropped.
    void Resize(int cellWidth, int cellHeight);
    void SetFont(const QFont& font);
    const QFont& Font() const { return font_; }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }

    // Cell operations, 1-based columns and rows. Out-of-range cells draw nothing.
    void DrawGlyph(int col, int row, uint8_t ch, uint32_t fg, uint32_t bg, uint8_t style);
    // Fills cells left..right of rows top..bottom (inclusive, already clamped).
    void FillCells(int left, int top, int right, int bottom, uint32_t colour);
    // Moves the cells left..right of rows top+1..bottom to rows top..bottom-1
    // (dir +1) or rows top..bottom-1 to top+1..bottom (dir -1), then fills the
    // uncovered row with the fill colour.
    void ScrollRows(int left, int top, int right, int bottom, int dir, uint32_t fill);
    // Shifts cells left..right of one row by one cell: +1 right, -1 left; the
    // uncovered cell is filled.
    void ShiftCells(int left, int right, int row, int dir, uint32_t fill);

    // Pixel in display order, as a colour value.
    uint32_t Pixel(int x, int y) const;
    // The whole layer in display order.
    QImage Compose() const;
    // Paints the layer with its top-left corner at (0, 0) of the painter.
    void Paint(QPainter& painter) const;

    // Changes whenever a pixel may have changed, so the window knows to repaint.
    uint64_t Generation() const { return generation_; }
    // The rows changed and the scroll since the last call, which starts
    // the next collection.
    TextChanges TakeChanges();

private:
    struct GlyphSet;
    uchar* BandLine(int row, int y) { return bits_ + (slot_[row - 1] * cellH_ + y) * bytesPerLine_; }
    const uchar* BandLine(int row, int y) const { return bits_ + (slot_[row - 1] * cellH_ + y) * bytesPerLine_; }
    void SelectGlyphSet(uint64_t key);
    const uint32_t* Glyph(uint8_t ch, uint32_t fg, uint32_t bg, uint8_t style);
    std::unique_ptr<uint32_t[]> RenderGlyph(uint8_t ch, uint32_t fg, uint32_t bg, uint8_t style) const;
    uint32_t BandsOf(int top, int bottom) const;
    // Fills cells left..right of one band.
    void FillSpan(int band, int left, int right, uint32_t px) const;
    void FillWhole(uint32_t colour);
    // Blanking a band's cells to the end of its row and copying glyphs are
    // put off until the band is read: while text streams, many rows scroll
    // off again before they are ever shown.
    void BlankFrom(int band, int col, uint32_t px);
    void Settle(int band) const;
    // Copies the glyphs due; what is still to blank stays so, unless a
    // glyph due lies in it, so that painting can draw it as a fill.
    void SettleForPaint(int band) const;
    void CopyDueGlyphs(int band) const;
    void SettleRows(int top, int bottom) const;
    void SettleAll() const;
    void RowsChanged(int top, int bottom);
    void ScreenScrolled(int dir);
    // Calls f(row, rows, band) for each run of display rows row..row+rows-1
    // held by the consecutive bands band..band+rows-1, top to bottom. After
    // whole-screen scrolls the rows are two such runs, so the layer is shown
    // with two copies rather than 24.
    template <typename F>
    void ForEachBandRun(F f) const
    {
        for (int row = 1; row <= ScreenRows;) {
            int rows = 1;
            while (row + rows <= ScreenRows && slot_[row + rows - 1] == slot_[row - 1] + rows)
                ++rows;
            f(row, rows, slot_[row - 1]);
            row += rows;
        }
    }

    QFont font_;
    QImage image_;
    // The image's pixels, detached once when sized: scanLine() would check
    // for sharing on every call, and a glyph copy touches every line of a cell.
    uchar* bits_ = nullptr;
    qsizetype bytesPerLine_ = 0;
    int cellW_ = 0;
    int cellH_ = 0;
    int ascent_ = 0;
    std::array<int, ScreenRows> slot_{};
    // Band b's cells from column blankFrom_[b] to the end of the row are
    // blank in blankPx_[b], whatever its pixels still hold (past the last
    // column: nothing is put off). Settling fills them; everything that
    // reads or moves pixels settles the bands it touches first.
    mutable std::array<int, ScreenRows> blankFrom_{};
    std::array<uint32_t, ScreenRows> blankPx_{};
    // Glyphs drawn but not yet copied into their band: the columns, and the
    // glyph (its pixels in a glyph set) for each. Copied over the blanked
    // cells when the band is settled. An entry is read only while its
    // column's bit is set, so the table is left unfilled: every terminal a
    // test or fuzz input makes would clear 15 KiB for nothing.
    mutable std::array<std::bitset<ScreenCols>, ScreenRows> glyphsDueCols_{};
    std::array<std::array<const uint32_t*, ScreenCols>, ScreenRows> glyphsDue_;
    // Bit b set: band b may hold pixels other than blank_ (the colour of the
    // last whole-layer fill), so a whole fill in that colour need only
    // repaint the marked bands.
    uint32_t blank_ = 0;
    uint32_t marked_ = 0;
    std::unordered_map<uint64_t, std::unique_ptr<GlyphSet>> glyphs_;
    GlyphSet* lastSet_ = nullptr;
    uint64_t lastKey_ = ~0ull;
    uint64_t generation_ = 0;
    // Since the last TakeChanges: display rows changed (bit r - 1 for row
    // r), whole-screen scrolls up minus down, and whether everything changed.
    uint32_t changedRows_ = 0;
    int scrolledUp_ = 0;
    bool allChanged_ = true;
};
