/*
 * Paints the caption from cached per-character layouts. GlyphOf prepares each character's static
 * text and advance once for the current font. paintEvent sums the advances to centre the run, then
 * draws the cached glyphs left to right.
 */
#include "app/statuslabel_ui.h"

#include <QFontMetricsF>
#include <QPainter>

const TStatusLabel::Glyph& TStatusLabel::GlyphOf(QChar c)
{
    // Both the layout and the advance depend on the font, so any font change drops every cached
    // glyph.
    if (glyphFont_ != font()) {
        glyphs_.clear();
        glyphFont_ = font();
    }
    auto it = glyphs_.find(c.unicode());
    if (it == glyphs_.end()) {
        Glyph g;
        g.text.setText(QString(c));
        g.text.setTextFormat(Qt::PlainText);
        g.text.prepare(QTransform(), glyphFont_);
        g.advance = QFontMetricsF(glyphFont_).horizontalAdvance(c);
        it = glyphs_.emplace(c.unicode(), std::move(g)).first;
    }
    return it->second;
}

void TStatusLabel::paintEvent(QPaintEvent*)
{
    const QString caption = text();
    qreal width = 0;
    for (QChar c : caption)
        width += GlyphOf(c).advance;
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    // Centred as QLabel centres its text, one character after the other.
    const qreal height = QFontMetricsF(font()).height();
    // Example: a 200-pixel-wide label with glyph advances summing to 80 starts drawing at x = 60.
    QPointF at((this->width() - width) / 2, (this->height() - height) / 2);
    for (QChar c : caption) {
        const Glyph& g = GlyphOf(c);
        p.drawStaticText(at, g.text);
        at.rx() += g.advance;
    }
}
