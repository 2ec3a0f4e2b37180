#pragma once

#include <QLabel>
#include <QStringList>

namespace kit {

// Words wrapped into at most `maxLines` lines, the last ending in "…" when the text goes on (then the whole text is
// its tooltip). A word longer than the line breaks anywhere, so a long text never widens its row.
class ClampedParagraph : public QLabel {
public:
    ClampedParagraph(const QString &text, int maxLines, QWidget *parent = nullptr);
    QString fullText() const { return full_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The lines shown at a width; `cut` tells whether the text went on past them.
    QStringList linesAt(int width, bool *cut = nullptr) const;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showLines();

    QString full_;
    int maxLines_;
};

}  // namespace kit
