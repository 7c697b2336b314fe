// The status strip's label paints exactly the pixels a plain QLabel paints
// for the same caption, font, colours and size.
#include "app/statuslabel_ui.h"

#include <QApplication>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

namespace {
// Both labels get the same font, centred text, a filled background and black text before the grab,
// so any difference in the images comes from how each one paints.
QImage Painted(QLabel& label, const QString& caption, const QFont& font, QColor background, QSize size)
{
    label.setFont(font);
    label.setAlignment(Qt::AlignCenter);
    label.setAutoFillBackground(true);
    QPalette pal = label.palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(pal);
    label.resize(size);
    label.setText(caption);
    // The grab renders the label at its set size into an image that the test compares pixel for
    // pixel.
    return label.grab().toImage();
}
}

TEST(StatusLabelTest, PaintsWhatAPlainLabelPaints)
{
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(11);
    struct Case {
        const char* caption;
        QColor background;
        QSize size;
    };
    // The cases cover a backslash in the text, an empty caption and one label a pixel taller than
    // the others.
    const Case cases[] = {
        {"00 row=01 col=01 key=00", Qt::lightGray, {161, 13}},
        {"41 row=05 col=12 key=\\n", Qt::lightGray, {161, 13}},
        {"01.2s", QColor(0, 255, 0), {35, 13}},
        {"[001000]", QColor(0, 255, 255), {65, 14}},
        {"dtr rts cts dsr", Qt::lightGray, {105, 13}},
        {"", Qt::lightGray, {35, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        QLabel plain;
        TStatusLabel ours;
        const QString caption = QString::fromLatin1(c.caption);
        EXPECT_EQ(Painted(ours, caption, font, c.background, c.size),
                  Painted(plain, caption, font, c.background, c.size));
    }
    // A new caption is painted, not the one laid out before.
    QLabel plain;
    TStatusLabel ours;
    // The same label paints 07% and then 76%, both three characters long, so a layout kept from
    // the first caption would show in the second image.
    Painted(ours, QStringLiteral("07%"), font, Qt::lightGray, {35, 13});
    EXPECT_EQ(Painted(ours, QStringLiteral("76%"), font, Qt::lightGray, {35, 13}),
              Painted(plain, QStringLiteral("76%"), font, Qt::lightGray, {35, 13}));
}
