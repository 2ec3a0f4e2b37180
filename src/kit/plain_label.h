#pragma once

#include <QLabel>

class QApplication;

namespace kit {

// A label that shows its text as typed. What members write (names, notes, requests) reaches labels everywhere, and
// a label left to guess would run it as markup: an <img> in a name made the label read that local file. The
// program's own fixed texts that need markup set Qt::RichText on their label themselves, with record texts escaped.
class PlainLabel : public QLabel {
public:
    explicit PlainLabel(QWidget *parent = nullptr) : QLabel(parent) { setTextFormat(Qt::PlainText); }
    explicit PlainLabel(const QString &text, QWidget *parent = nullptr) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setText(text);
    }
};

// A tooltip text shown as typed: a tooltip that looks like markup is escaped into a paragraph keeping its lines.
QString plainToolTip(const QString &text);
// Every widget's tooltip is shown through plainToolTip: many are set from records.
void showToolTipsAsTyped(QApplication &app);

}  // namespace kit
