// The changes the text layer reports to a window that keeps its picture: the
// rows to repaint and the whole-screen scroll. A table says what each kind of
// drawing reports; a random run checks that a picture kept that way (moved
// by the scroll, the changed rows copied anew) always equals the layer.
#include "colour/colourvalue.h"
#include "screen/screen.h"
#include "screen/textlayer.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace {

// There is one bit per screen row, bit r-1 for row r, giving the low 24 bits for 24 rows.
constexpr uint32_t AllRows = (1u << ScreenRows) - 1;
constexpr int CellW = 6;
// CellH maps pixel rows to text rows in Follow and FirstDifferentRow.
constexpr int CellH = 9;

uint32_t Rows(std::initializer_list<int> rows)
{
    uint32_t bits = 0;
    // For example, Rows({3, 24}) sets bits 2 and 23, giving 0x800004.
    for (int r : rows)
        bits |= 1u << (r - 1);
    return bits;
}

// A layer sized and blank, its first changes taken.
void Fresh(TextLayer& layer)
{
    layer.Resize(CellW, CellH);
    layer.SetFont(DesignScreenFont());
    // A new layer reports every row on its first TakeChanges, so taking that report here lets each
    // case see only its own changes.
    layer.TakeChanges();
}

void Glyph(TextLayer& layer, int col, int row)
{
    layer.DrawGlyph(col, row, 'X', 0xFFFFFF, 0x000000, 0);
}

void ScrollScreen(TextLayer& layer, int dir)
{
    // This is the whole-screen scroll that counts in scrolledUp. Scroll regions and partial widths
    // report changed rows instead.
    layer.ScrollRows(1, 1, ScreenCols, ScreenRows, dir, 0x000000);
}

// The expected report for one action: the changed-row mask, the net whole-screen scroll (up is
// positive), and whether everything must be repainted.
struct ChangeCase {
    const char* what;
    std::function<void(TextLayer&)> act;
    uint32_t changedRows;
    int scrolledUp;
    bool all;
};

TEST(TextLayerChanges, EachKindOfDrawingReportsItsRowsAndScroll)
{
    const ChangeCase cases[] = {
        {"nothing", [](TextLayer&) {}, 0, 0, false},
        {"glyphs in rows 3 and 24",
         [](TextLayer& l) {
             Glyph(l, 5, 3);
             Glyph(l, 80, 24);
         },
         Rows({3, 24}), 0, false},
        {"a glyph off the screen", [](TextLayer& l) { Glyph(l, 81, 3); }, 0, 0, false},
        {"cells of rows 4 to 6", [](TextLayer& l) { l.FillCells(10, 4, 20, 6, 0x0000FF); }, Rows({4, 5, 6}), 0, false},
        {"whole rows 1 and 2", [](TextLayer& l) { l.FillCells(1, 1, ScreenCols, 2, 0x000000); }, Rows({1, 2}), 0, false},
        {"one scroll up", [](TextLayer& l) { ScrollScreen(l, 1); }, Rows({24}), 1, false},
        {"a glyph in row 5, then two scrolls up",
         [](TextLayer& l) {
             // The glyph in row 5 ends up in row 3 after two scrolls, and each scroll brings in a
             // blank bottom row, so rows 3, 23 and 24 are reported with scrolledUp 2.
             Glyph(l, 1, 5);
             ScrollScreen(l, 1);
             ScrollScreen(l, 1);
         },
         Rows({3, 23, 24}), 2, false},
        {"a glyph in row 1 scrolled off the top",
         [](TextLayer& l) {
             Glyph(l, 1, 1);
             ScrollScreen(l, 1);
         },
         Rows({24}), 1, false},
        {"one scroll down", [](TextLayer& l) { ScrollScreen(l, -1); }, Rows({1}), -1, false},
        {"up then down: the blank row pushed out again",
         [](TextLayer& l) {
             // The two scrolls cancel out to 0, but row 1 has come in blank and still needs
             // repainting.
             ScrollScreen(l, 1);
             ScrollScreen(l, -1);
         },
         Rows({1}), 0, false},
        {"a scroll region of whole rows",
         [](TextLayer& l) { l.ScrollRows(1, 5, ScreenCols, 10, 1, 0x000000); },
         Rows({5, 6, 7, 8, 9, 10}), 0, false},
        {"a scroll region of some columns",
         [](TextLayer& l) { l.ScrollRows(3, 20, 40, 22, -1, 0x000000); },
         Rows({20, 21, 22}), 0, false},
        {"columns of every row scrolled", [](TextLayer& l) { l.ScrollRows(2, 1, ScreenCols, ScreenRows, 1, 0x000000); },
         AllRows, 0, true},
        {"cells shifted in row 7", [](TextLayer& l) { l.ShiftCells(3, 70, 7, 1, 0x000000); }, Rows({7}), 0, false},
        {"a whole clear when already blank", [](TextLayer& l) { l.FillCells(1, 1, ScreenCols, ScreenRows, 0x000000); },
         0, 0, false},
        {"a whole clear after a glyph in row 9",
         [](TextLayer& l) {
             Glyph(l, 1, 9);
             // Taking the changes drops the glyph's own report, so row 9 is reported by the clear
             // alone, as the only row that was not already blank.
             l.TakeChanges();
             l.FillCells(1, 1, ScreenCols, ScreenRows, 0x000000);
         },
         Rows({9}), 0, false},
        {"a whole clear in another colour", [](TextLayer& l) { l.FillCells(1, 1, ScreenCols, ScreenRows, 0xFF0000); },
         AllRows, 0, true},
        {"a screen's worth of scrolls",
         [](TextLayer& l) {
             // 27 scrolls, more than a screen's worth, fall back to reporting everything.
             for (int i = 0; i < ScreenRows + 3; ++i)
                 ScrollScreen(l, 1);
         },
         AllRows, 0, true},
        {"a resize", [](TextLayer& l) { l.Resize(CellW, CellH); }, AllRows, 0, true},
    };
    // Every case starts on a new layer so reports cannot leak between cases. The second
    // TakeChanges checks that a report is cleared once it has been taken.
    for (const ChangeCase& c : cases) {
        TextLayer layer;
        Fresh(layer);
        c.act(layer);
        const TextChanges changes = layer.TakeChanges();
        EXPECT_EQ(changes.changedRows, c.changedRows) << c.what;
        EXPECT_EQ(changes.scrolledUp, c.scrolledUp) << c.what;
        EXPECT_EQ(changes.all, c.all) << c.what;
        const TextChanges again = layer.TakeChanges();
        EXPECT_TRUE(again.changedRows == 0 && again.scrolledUp == 0 && !again.all) << c.what << ": taken once";
    }
}

TEST(TextLayerChanges, FirstCallRepaintsEverything)
{
    TextLayer layer;
    layer.Resize(CellW, CellH);
    // A resized layer with nothing drawn reports every row on its first call.
    const TextChanges changes = layer.TakeChanges();
    EXPECT_TRUE(changes.all);
    EXPECT_EQ(changes.changedRows, AllRows);
    EXPECT_EQ(changes.scrolledUp, 0);
}

// The window's picture brought up to date from the changes: moved by the
// scroll, rows that come in painted magenta (no colour the layer uses), then
// the changed rows copied from the layer.
void Follow(QImage& shown, const TextChanges& changes, const QImage& layer)
{
    if (changes.all) {
        shown = layer.copy();
        return;
    }
    QImage moved(shown.size(), shown.format());
    moved.fill(qRgb(255, 0, 255));
    // The old pixel row y plus shift moves to y. For example, scrolledUp 2 with CellH 9 moves
    // pixel row 18 to row 0. Rows with no source stay magenta, so an unreported incoming row shows
    // up as a difference.
    const int shift = changes.scrolledUp * CellH;
    for (int y = 0; y < shown.height(); ++y)
        if (y + shift >= 0 && y + shift < shown.height())
            std::memcpy(moved.scanLine(y), shown.constScanLine(y + shift), size_t(shown.bytesPerLine()));
    // Changed rows are copied from the layer after the move, so they override whatever the scroll
    // placed there.
    for (int row = 1; row <= ScreenRows; ++row)
        if (changes.changedRows & (1u << (row - 1)))
            for (int y = (row - 1) * CellH; y < row * CellH; ++y)
                std::memcpy(moved.scanLine(y), layer.constScanLine(y), size_t(shown.bytesPerLine()));
    shown = moved;
}

// The first row where the picture and the layer differ, or 0.
int FirstDifferentRow(const QImage& shown, const QImage& layer)
{
    // Pixel row y maps to text row y / CellH + 1; for example, y 20 gives row 3.
    for (int y = 0; y < layer.height(); ++y)
        if (std::memcmp(shown.constScanLine(y), layer.constScanLine(y), size_t(layer.bytesPerLine())) != 0)
            return y / CellH + 1;
    return 0;
}

TEST(TextLayerChanges, PictureKeptFromTheChangesEqualsTheLayer)
{
    constexpr uint32_t Colours[] = {0x000000, 0x0000FF, 0xC0C0C0};
    TextLayer layer;
    layer.Resize(CellW, CellH);
    layer.SetFont(DesignScreenFont());
    QImage shown;
    std::mt19937 rng(11);
    const auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    // Each round does 0 to 8 random operations, naming them in done for the failure message, and
    // then keeps the picture from that round's changes alone.
    for (int round = 0; round < 300; ++round) {
        std::string done;
        for (int i = 0, n = pick(0, 8); i < n; ++i) {
            const uint32_t colour = Colours[rng() % 3];
            switch (rng() % 6) {
            case 0:
                layer.DrawGlyph(pick(1, 80), pick(1, 24), uint8_t(pick(0x21, 0x7E)), 0xFFFFFF, colour, 0);
                done += "glyph ";
                break;
            case 1:
                // Whole-screen scrolls are what a stream of lines does most.
                layer.ScrollRows(1, 1, ScreenCols, ScreenRows, rng() % 4 ? 1 : -1, colour);
                done += "scroll ";
                break;
            case 2: {
                const int a = pick(1, 24), b = pick(1, 24);
                const bool whole = rng() % 2;
                layer.ScrollRows(whole ? 1 : pick(1, 40), std::min(a, b), whole ? 80 : pick(41, 80), std::max(a, b),
                                 rng() % 2 ? 1 : -1, colour);
                done += "region ";
                break;
            }
            case 3:
                layer.ShiftCells(pick(1, 40), pick(41, 80), pick(1, 24), rng() % 2 ? 1 : -1, colour);
                done += "shift ";
                break;
            case 4:
                // The fill's rows are picked independently and may come in either order.
                layer.FillCells(pick(1, 40), pick(1, 24), pick(41, 80), pick(1, 24), colour);
                done += "fill ";
                break;
            default:
                layer.FillCells(1, 1, 80, 24, colour);
                done += "clear ";
                break;
            }
        }
        const QImage now = layer.Compose();
        // The changes are taken once per round, after the layer is composed, and applied to the
        // picture kept from earlier rounds.
        Follow(shown, layer.TakeChanges(), now);
        ASSERT_EQ(FirstDifferentRow(shown, now), 0) << "round " << round << ": " << done;
    }
}

} // namespace
