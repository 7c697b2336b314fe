#include "app/statuslabel_ui.h"

#include <QPainter>

void TStatusLabel::paintEvent(QPaintEvent*)
{
    if (shown_.text() != text() || shownFont_ != font()) {
        shown_.setText(text());
        shown_.setTextFormat(Qt::PlainText);
        shown_.prepare(QTransform(), font());
        shownFont_ = font();
    }
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    // Centred as QLabel centres its text.
    const QSizeF size = shown_.size();
    p.drawStaticText(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), shown_);
}
