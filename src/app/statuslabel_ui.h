#pragma once
// A label of the status strip. It paints its caption from a laid-out copy
// kept until the caption changes: while data streams the cursor slot gets a
// new caption on every paint cycle, and the labels beside it keep theirs, so
// no text is laid out again unless it changed.
#include <QLabel>
#include <QStaticText>

class TStatusLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStaticText shown_;
    QFont shownFont_;
};
