#include "interp/gfxlayer.h"

#include "colour/colourvalue.h"
#include "screen/textlayer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <vector>

// Every primitive works on the pixels directly, clipped to the layer before
// anything is rasterised: coordinates and pen widths may be anything in the
// 32-bit range, and the work stays bounded by the layer's size. Geometry that
// could overflow 32 bits is done in 64-bit integers or doubles.
namespace {
inline void MarkRow(TGfxLayer& L, int64_t y)
{
    L.DrawnRows[size_t(y) >> 6] |= uint64_t(1) << (y & 63);
}

inline bool RowDrawn(const TGfxLayer& L, int64_t y)
{
    return (L.DrawnRows[size_t(y) >> 6] >> (y & 63)) & 1u;
}

// Records pixels x0..x1 of row y (on the layer) painted with stored: ink
// marks the row, and clearing all of it unmarks it.
inline void NoteSpan(TGfxLayer& L, int64_t y, int64_t x0, int64_t x1, uint32_t stored)
{
    if (stored != 0u)
        MarkRow(L, y);
    else if (x0 <= 0 && x1 >= L.GfxCanvas.width() - 1)
        L.DrawnRows[size_t(y) >> 6] &= ~(uint64_t(1) << (y & 63));
}

void Touched(TGfxLayer& L)
{
    ++L.Generation;
}

inline int LayerWidth(TGfxLayer& L)
{
    return L.GfxCanvas.width();
}

inline int LayerHeight(TGfxLayer& L)
{
    return L.GfxCanvas.height();
}

// The stored form of a colour value: black is fully transparent, anything
// else fully opaque.
uint32_t Stored(uint32_t colour)
{
    return colour == clBlack ? 0u : ColourToQRgb(colour);
}

inline uint32_t* Row(TGfxLayer& L, int y)
{
    return reinterpret_cast<uint32_t*>(L.GfxCanvas.scanLine(y));
}

inline bool InLayer(TGfxLayer& L, int64_t x, int64_t y)
{
    return x >= 0 && y >= 0 && x < LayerWidth(L) && y < LayerHeight(L);
}

// Pixels x0..x1 (both included) of row y, clipped to the layer.
void PaintSpan(TGfxLayer& L, int64_t y, int64_t x0, int64_t x1, uint32_t stored)
{
    if (y < 0 || y >= LayerHeight(L))
        return;
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, LayerWidth(L) - 1);
    if (x0 > x1)
        return;
    uint32_t* row = Row(L, int(y));
    std::fill(row + x0, row + x1 + 1, stored);
    NoteSpan(L, y, x0, x1, stored);
}

// The half-open block [left, right) x [top, bottom), clipped to the layer.
void PaintBlock(TGfxLayer& L, int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t stored)
{
    top = std::max<int64_t>(top, 0);
    bottom = std::min<int64_t>(bottom, LayerHeight(L));
    for (int64_t y = top; y < bottom; ++y)
        PaintSpan(L, y, left, right - 1, stored);
}

inline void PaintPixel(TGfxLayer& L, int64_t x, int64_t y, uint32_t stored)
{
    if (!InLayer(L, x, y))
        return;
    Row(L, int(y))[x] = stored;
    NoteSpan(L, y, x, x, stored);
}

// One axis of a rectangle given by two included corner pixels: widened by
// one on the side of the larger value, then ordered into a half-open span.
struct Span {
    int64_t lo;
    int64_t hi;
};

Span RectAxis(int32_t a, int32_t b)
{
    int64_t lo = a;
    int64_t hi = b;
    if (hi > lo)
        ++hi;
    else
        ++lo;
    if (lo > hi)
        std::swap(lo, hi);
    return {lo, hi};
}

int64_t FloorDiv(int64_t n, int64_t d) // d > 0
{
    int64_t q = n / d;
    if (n % d != 0 && n < 0)
        --q;
    return q;
}

// Pixel range ceil(lo) .. floor(hi) of a real interval, kept inside a range
// that cannot overflow.
int64_t CeilPixel(double v)
{
    return int64_t(std::ceil(std::clamp(v, -4e9, 4e9)));
}

int64_t FloorPixel(double v)
{
    return int64_t(std::floor(std::clamp(v, -4e9, 4e9)));
}

// --- lines -------------------------------------------------------------

// Cuts the segment to the box [lo, hi] on both axes (Liang-Barsky); false
// when nothing of it lies inside.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2, double xlo, double ylo, double xhi, double yhi)
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    double t0 = 0.0;
    double t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - xlo, xhi - x1, y1 - ylo, yhi - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const double nx1 = x1 + t0 * dx;
    const double ny1 = y1 + t0 * dy;
    x2 = x1 + t1 * dx;
    y2 = y1 + t1 * dy;
    x1 = nx1;
    y1 = ny1;
    return true;
}

// Endpoints far off the layer are moved along the line to this margin, so the
// stepping below works in small integers; the slope changes by less than a
// millionth, which no pixel on the layer can show.
constexpr int64_t FarMargin = int64_t(1) << 20;

bool BringNear(TGfxLayer& L, int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2)
{
    const int64_t xlo = -FarMargin, ylo = -FarMargin;
    const int64_t xhi = LayerWidth(L) + FarMargin, yhi = LayerHeight(L) + FarMargin;
    auto inside = [&](int64_t x, int64_t y) { return x >= xlo && x <= xhi && y >= ylo && y <= yhi; };
    if (inside(x1, y1) && inside(x2, y2))
        return true;
    double fx1 = double(x1), fy1 = double(y1), fx2 = double(x2), fy2 = double(y2);
    if (!ClipSegment(fx1, fy1, fx2, fy2, double(xlo), double(ylo), double(xhi), double(yhi)))
        return false;
    x1 = std::llround(fx1);
    y1 = std::llround(fy1);
    x2 = std::llround(fx2);
    y2 = std::llround(fy2);
    return true;
}

// One pixel wide, both ends included: one pixel per step of the longer axis,
// the other coordinate rounded from the exact line. Only the steps that fall
// on the layer are visited.
void ThinLine(TGfxLayer& L, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t stored)
{
    if (!BringNear(L, x1, y1, x2, y2))
        return;
    const bool xMajor = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
    if (!xMajor) {
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int64_t dx = x2 - x1;
    const int64_t dy = y2 - y1;
    const int64_t limit = (xMajor ? LayerWidth(L) : LayerHeight(L)) - 1;
    const int64_t from = std::max<int64_t>(x1, 0);
    const int64_t to = std::min<int64_t>(x2, limit);
    for (int64_t x = from; x <= to; ++x) {
        const int64_t y = dx == 0 ? y1 : y1 + FloorDiv(2 * (x - x1) * dy + dx, 2 * dx);
        if (xMajor)
            PaintPixel(L, x, y, stored);
        else
            PaintPixel(L, y, x, stored);
    }
}

// The real interval of x where a*x + b lies in [lo, hi]; false when empty.
bool LinearBand(double a, double b, double lo, double hi, double& xlo, double& xhi)
{
    if (a == 0.0) {
        xlo = -HUGE_VAL;
        xhi = HUGE_VAL;
        return b >= lo && b <= hi;
    }
    double u = (lo - b) / a;
    double v = (hi - b) / a;
    if (u > v)
        std::swap(u, v);
    xlo = u;
    xhi = v;
    return true;
}

// A pen wider than one pixel: every pixel whose centre lies within half the
// pen width of the segment (a stroke with round caps), filled row by row. An
// even width is centred half a pixel down and right so it covers exactly that
// many rows or columns.
void WideLine(TGfxLayer& L, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t width, uint32_t stored)
{
    const double o = (width % 2 == 0) ? 0.5 : 0.0;
    const double r = width / 2.0;
    const double ax = double(x1) + o, ay = double(y1) + o;
    const double bx = double(x2) + o, by = double(y2) + o;
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    const double len = std::sqrt(len2);
    const int64_t top = std::max<int64_t>(CeilPixel(std::min(ay, by) - r), 0);
    const int64_t bottom = std::min<int64_t>(FloorPixel(std::max(ay, by) + r), LayerHeight(L) - 1);
    for (int64_t y = top; y <= bottom; ++y) {
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        auto merge = [&](double l, double h) {
            lo = std::min(lo, l);
            hi = std::max(hi, h);
        };
        auto cap = [&](double cx, double cy) {
            const double h = std::fabs(double(y) - cy);
            if (h <= r) {
                const double half = std::sqrt((r - h) * (r + h));
                merge(cx - half, cx + half);
            }
        };
        cap(ax, ay);
        cap(bx, by);
        if (len2 > 0.0) {
            const double ry = double(y) - ay;
            double l1, h1, l2, h2;
            // Distance from the line and position along the segment, both
            // linear in x on this row.
            if (LinearBand(-dy, dx * ry + dy * ax, -r * len, r * len, l1, h1)
                && LinearBand(dx, dy * ry - dx * ax, 0.0, len2, l2, h2)) {
                const double l = std::max(l1, l2), h = std::min(h1, h2);
                if (l <= h)
                    merge(l, h);
            }
        }
        if (lo <= hi)
            PaintSpan(L, y, CeilPixel(lo), FloorPixel(hi), stored);
    }
}

void StrokeLine(TGfxLayer& L, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const uint32_t stored = Stored(L.GfxInkColour);
    if (L.GfxPenWidth <= 1)
        ThinLine(L, x1, y1, x2, y2, stored);
    else
        WideLine(L, x1, y1, x2, y2, L.GfxPenWidth, stored);
    Touched(L);
}

// --- arcs --------------------------------------------------------------

// A guide point 1000 pixels from the centre in the direction of a bearing
// (degrees clockwise from up), as an offset in screen axes.
struct Offset {
    int64_t x;
    int64_t y;
};

Offset GuideOffset(int32_t bearing)
{
    const float pi = 3.14159265358979f;
    const float r = float(bearing) * pi / 180.0f - pi / 2.0f;
    return {int64_t(std::trunc(1000.0f * std::cos(r))), int64_t(std::trunc(1000.0f * std::sin(r)))};
}

// The part of the plane swept counter-clockwise (as seen on the screen) from
// the ray through the start guide point to the ray through the end one.
struct Sector {
    bool whole;
    bool wide; // more than half a turn
    int64_t sx, sy, ex, ey; // guide offsets with y pointing up
};

int64_t Cross(int64_t ux, int64_t uy, int64_t vx, int64_t vy)
{
    return ux * vy - uy * vx;
}

Sector MakeSector(int32_t bearing1, int32_t bearing2)
{
    const Offset s = GuideOffset(bearing2);
    const Offset e = GuideOffset(bearing1);
    Sector k{false, false, s.x, -s.y, e.x, -e.y};
    const int64_t turn = Cross(k.sx, k.sy, k.ex, k.ey);
    const int64_t dot = k.sx * k.ex + k.sy * k.ey;
    // Equal bearings, and bearings whose guide points lie on one ray, draw the
    // whole ellipse.
    k.whole = (int64_t(bearing1) - int64_t(bearing2)) % 360 == 0 || (turn == 0 && dot > 0);
    k.wide = turn < 0;
    return k;
}

// px, py: offset of a pixel from the centre, y pointing up. Values up to
// 2^33 times a guide offset of at most 1000 fit in 64 bits.
bool InSector(const Sector& k, int64_t px, int64_t py)
{
    if (k.whole)
        return true;
    if (!k.wide)
        return Cross(k.sx, k.sy, px, py) >= 0 && Cross(px, py, k.ex, k.ey) >= 0;
    return !(Cross(k.ex, k.ey, px, py) > 0 && Cross(px, py, k.sx, k.sy) > 0);
}

// Half the chord of an ellipse with semi-axes a, b at height t from its
// centre; negative when the row misses it.
double HalfChord(double a, double b, double t)
{
    if (a < 0.0 || b <= 0.0 || std::fabs(t) > b)
        return -1.0;
    const double u = std::fabs(t) / b;
    return a * std::sqrt((1.0 - u) * (1.0 + u));
}

// Pixels x0..x1 of row y that lie in the sector.
void PaintSectorSpan(TGfxLayer& L, int64_t y, int64_t x0, int64_t x1, const Sector& k, int64_t cx, int64_t cy, uint32_t stored)
{
    if (k.whole) {
        PaintSpan(L, y, x0, x1, stored);
        return;
    }
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, LayerWidth(L) - 1);
    uint32_t* row = Row(L, int(y));
    for (int64_t x = x0; x <= x1; ++x)
        if (InSector(k, x - cx, cy - y))
            row[x] = stored;
    // Only some pixels of the span are painted: the row is never cleared
    // whole here.
    if (stored != 0u && x0 <= x1)
        MarkRow(L, y);
}

// The outline is the ring of pixels whose centres lie between the ellipse
// grown and shrunk by half the pen width, restricted to the sector; rows off
// the layer are never visited.
void StrokeArc(TGfxLayer& L, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t bearing1, int32_t bearing2)
{
    const Sector k = MakeSector(bearing1, bearing2);
    const int64_t cx = (int64_t(x1) + x2) / 2;
    const int64_t cy = (int64_t(y1) + y2) / 2;
    const double ecx = (double(x1) + x2) / 2.0, ecy = (double(y1) + y2) / 2.0;
    const double a = std::fabs(double(x2) - x1) / 2.0, b = std::fabs(double(y2) - y1) / 2.0;
    const double hw = std::max(L.GfxPenWidth, 1) / 2.0;
    const uint32_t stored = Stored(L.GfxInkColour);
    const int64_t top = std::max<int64_t>(CeilPixel(ecy - b - hw), 0);
    const int64_t bottom = std::min<int64_t>(FloorPixel(ecy + b + hw), LayerHeight(L) - 1);
    for (int64_t y = top; y <= bottom; ++y) {
        const double t = double(y) - ecy;
        const double outer = HalfChord(a + hw, b + hw, t);
        if (outer < 0.0)
            continue;
        const double inner = std::fabs(t) < b - hw ? HalfChord(a - hw, b - hw, t) : -1.0;
        const int64_t left = CeilPixel(ecx - outer), right = FloorPixel(ecx + outer);
        if (inner <= 0.0) {
            PaintSectorSpan(L, y, left, right, k, cx, cy, stored);
            continue;
        }
        const int64_t leftEnd = FloorPixel(ecx - inner), rightStart = CeilPixel(ecx + inner);
        if (leftEnd + 1 >= rightStart) {
            PaintSectorSpan(L, y, left, right, k, cx, cy, stored);
            continue;
        }
        PaintSectorSpan(L, y, left, leftEnd, k, cx, cy, stored);
        PaintSectorSpan(L, y, rightStart, right, k, cx, cy, stored);
    }
    Touched(L);
}

// --- flood fill --------------------------------------------------------

using Seed = TGfxSeed;

// Border fill, four-connected, with an explicit stack of seeds: each popped
// seed paints its whole run of the row and seeds every run of unpainted
// pixels directly above and below it. Painted pixels become border, so no
// pixel is painted twice and the work is linear in the filled area.
void BorderFill(TGfxLayer& L, int x, int y, uint32_t stored)
{
    std::vector<Seed>& stack = L.FillStack;
    const int w = LayerWidth(L);
    const int h = LayerHeight(L);
    stack.clear();
    stack.push_back({x, y});
    while (!stack.empty()) {
        const Seed s = stack.back();
        stack.pop_back();
        uint32_t* row = Row(L, s.y);
        if (row[s.x] == stored)
            continue;
        int l = s.x;
        while (l > 0 && row[l - 1] != stored)
            --l;
        int r = s.x;
        while (r < w - 1 && row[r + 1] != stored)
            ++r;
        std::fill(row + l, row + r + 1, stored);
        NoteSpan(L, s.y, l, r, stored);
        for (int ny : {s.y - 1, s.y + 1}) {
            if (ny < 0 || ny >= h)
                continue;
            const uint32_t* next = Row(L, ny);
            for (int i = l; i <= r; ++i) {
                if (next[i] == stored)
                    continue;
                stack.push_back({i, ny});
                while (i <= r && next[i] != stored)
                    ++i;
            }
        }
    }
}

// --- scrolling ---------------------------------------------------------

// Source, destination and uncovered strip of one axis of a scroll, as
// half-open spans inside the rectangle's span.
struct ScrollAxis {
    int64_t src;  // first source coordinate
    int64_t dst;  // first destination coordinate
    int64_t size; // length of the moved span (0 when the shift is too large)
    Span strip;
};

ScrollAxis MakeScrollAxis(Span s, int64_t d)
{
    const int64_t len = s.hi - s.lo;
    const int64_t shift = std::min<int64_t>(std::llabs(d), len);
    ScrollAxis a{};
    a.size = len - shift;
    if (d < 0) {
        a.src = s.lo + shift;
        a.dst = s.lo;
        a.strip = {s.hi - shift, s.hi};
    } else {
        a.src = s.lo;
        a.dst = s.lo + shift;
        a.strip = {s.lo, s.lo + shift};
    }
    return a;
}

// Copies one destination row from its source row; source pixels off the
// layer count as transparent.
void CopyRow(TGfxLayer& L, uint32_t* dstRow, const uint32_t* srcRow, int64_t dstX, int64_t srcX, int64_t size)
{
    const int64_t w = LayerWidth(L);
    const int64_t from = std::max<int64_t>(dstX, 0);
    const int64_t to = std::min<int64_t>(dstX + size, w); // excluded
    if (from >= to)
        return;
    const int64_t shift = srcX - dstX;
    const int64_t okFrom = std::clamp<int64_t>(-shift, from, to); // first x whose source is >= 0
    const int64_t okTo = std::clamp<int64_t>(w - shift, okFrom, to); // end of sources < w
    if (srcRow == nullptr) {
        std::fill(dstRow + from, dstRow + to, 0u);
        return;
    }
    std::fill(dstRow + from, dstRow + okFrom, 0u);
    std::fill(dstRow + okTo, dstRow + to, 0u);
    if (okFrom < okTo)
        std::copy_n(srcRow + okFrom + shift, okTo - okFrom, dstRow + okFrom);
}

void MoveBlock(TGfxLayer& L, const ScrollAxis& ax, const ScrollAxis& ay)
{
    const int64_t h = LayerHeight(L);
    const int64_t from = std::max<int64_t>(ay.dst, 0);
    const int64_t to = std::min<int64_t>(ay.dst + ay.size, h);
    if (ax.size == 0 || from >= to)
        return;
    // A row whose every pixel is replaced takes its source's mark; a row
    // partly replaced keeps its own and gains the source's.
    const bool wholeRows = ax.dst <= 0 && ax.dst + ax.size >= LayerWidth(L);
    std::vector<uint32_t>& line = L.ScrollLine;
    line.resize(size_t(LayerWidth(L)));
    const int64_t shift = ay.src - ay.dst;
    // Rows moving down are done bottom first, so no source row is
    // overwritten before it is read; a row copied within itself goes through
    // a scratch line.
    const bool down = shift < 0;
    for (int64_t i = 0; i < to - from; ++i) {
        const int64_t y = down ? to - 1 - i : from + i;
        const int64_t sy = y + shift;
        const uint32_t* src = nullptr;
        if (sy >= 0 && sy < h && RowDrawn(L, sy)) {
            std::copy_n(Row(L, int(sy)), line.size(), line.begin());
            src = line.data();
        }
        // An unmarked source row is all transparent: it is copied as the
        // transparent row off the layer is.
        CopyRow(L, Row(L, int(y)), src, ax.dst, ax.src, ax.size);
        if (src != nullptr)
            MarkRow(L, y);
        else if (wholeRows)
            NoteSpan(L, y, 0, LayerWidth(L) - 1, 0u);
    }
}
}

void SetupGfxLayer(TGfxLayer& L, int width, int height)
{
    if (width <= 0 || height <= 0) {
        L.GfxCanvas = QImage();
    } else {
        L.GfxCanvas = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        L.GfxCanvas.fill(0u);
    }
    L.DrawnRows.assign((size_t(std::max(height, 0)) + 63) / 64, 0);
    Touched(L);
}

uint32_t GfxPixel(TGfxLayer& L, int x, int y)
{
    if (!InLayer(L, x, y))
        return 0;
    const uint32_t p = Row(L, y)[x];
    return p == 0 ? clBlack : QRgbToColour(p);
}

void GfxClearRect(TGfxLayer& L, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const Span h = RectAxis(x1, x2);
    const Span v = RectAxis(y1, y2);
    L.GfxFillColour = clBlack;
    PaintBlock(L, h.lo, v.lo, h.hi, v.hi, 0u);
    Touched(L);
}

void GfxLine(TGfxLayer& L, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    GfxMoveTo(L, x1, y1);
    GfxDrawTo(L, x2, y2);
}

void GfxPlot(TGfxLayer& L, int32_t x, int32_t y)
{
    PaintPixel(L, x, y, Stored(L.GfxInkColour));
    Touched(L);
}

void GfxArc(TGfxLayer& L, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t bearing1, int32_t bearing2)
{
    StrokeArc(L, x1, y1, x2, y2, bearing1, bearing2);
}

void GfxFill(TGfxLayer& L, int32_t x, int32_t y)
{
    if (!InLayer(L, x, y))
        return;
    L.GfxFillColour = L.GfxInkColour;
    BorderFill(L, x, y, Stored(L.GfxFillColour));
    L.GfxFillColour = clBlack;
    Touched(L);
}

void GfxMoveTo(TGfxLayer& L, int32_t x, int32_t y)
{
    L.GfxPenX = x;
    L.GfxPenY = y;
}

void GfxDrawTo(TGfxLayer& L, int32_t x, int32_t y)
{
    StrokeLine(L, L.GfxPenX, L.GfxPenY, x, y);
    GfxMoveTo(L, x, y);
}

void GfxInk(TGfxLayer& L, int32_t red, int32_t green, int32_t blue, int32_t width)
{
    const uint32_t r = uint32_t(std::clamp(red, 0, 255));
    const uint32_t g = uint32_t(std::clamp(green, 0, 255));
    const uint32_t b = uint32_t(std::clamp(blue, 0, 255));
    L.GfxInkColour = r + 256 * g + 65536 * b;
    L.GfxPenWidth = width;
}

void GfxScroll(TGfxLayer& L, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dx, int32_t dy)
{
    if (dx == 0 && dy == 0)
        return;
    const Span h = RectAxis(x1, x2);
    const Span v = RectAxis(y1, y2);
    const ScrollAxis ax = MakeScrollAxis(h, dx);
    const ScrollAxis ay = MakeScrollAxis(v, dy);
    L.GfxFillColour = clBlack;
    MoveBlock(L, ax, ay);
    if (dx != 0)
        PaintBlock(L, ax.strip.lo, v.lo, ax.strip.hi, v.hi, 0u);
    if (dy != 0)
        PaintBlock(L, h.lo, ay.strip.lo, h.hi, ay.strip.hi, 0u);
    Touched(L);
}

int GfxNextRow(const TGfxLayer& L, int y, bool drawn)
{
    const int h = L.GfxCanvas.height();
    for (y = std::max(y, 0); y < h;) {
        uint64_t word = L.DrawnRows[size_t(y) >> 6];
        if (!drawn)
            word = ~word;
        word >>= y & 63;
        if (word != 0)
            return std::min(y + std::countr_zero(word), h);
        y = (y | 63) + 1;
    }
    return h;
}

uint32_t GfxDrawnCellRows(const TGfxLayer& L, int cellHeight)
{
    uint32_t rows = 0;
    const int h = L.GfxCanvas.height();
    if (cellHeight <= 0)
        return rows;
    for (int y = GfxNextRow(L, 0, true); y < h && y / cellHeight < ScreenRows;) {
        const int row = y / cellHeight;
        rows |= 1u << row;
        y = GfxNextRow(L, (row + 1) * cellHeight, true);
    }
    return rows;
}

void GfxClearLayer(TGfxLayer& L)
{
    L.GfxFillColour = clBlack;
    const int h = LayerHeight(L);
    for (int y = GfxNextRow(L, 0, true); y < h;) {
        const int end = GfxNextRow(L, y, false);
        PaintBlock(L, 0, y, LayerWidth(L), end, 0u);
        y = GfxNextRow(L, end, true);
    }
    L.GfxLayerVisible = false;
    Touched(L);
}

void ResetGfxLayer(TGfxLayer& L)
{
    static_cast<TGfxPen&>(L) = TGfxPen{};
    GfxClearLayer(L);
}

void GfxShowLayer(TGfxLayer& L)
{
    L.GfxLayerVisible = true;
    Touched(L);
}
