#pragma once
// A label of the status strip. Its captions are short runs of a monospace
// font that change while everything else stands still (the cursor slot on
// every paint cycle while data streams, the age slots ten times a second):
// the label lays out each character once and paints a caption from those,
// rather than laying out the whole caption again at each change.
#include <QLabel>
#include <QStaticText>

#include <unordered_map>

class TStatusLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Glyph {
        QStaticText text;
        qreal advance = 0;
    };
    const Glyph& GlyphOf(QChar c);

    std::unordered_map<char16_t, Glyph> glyphs_;
    QFont glyphFont_;
};
