#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace kit {

// The rows of a long list that scrolls as a whole, with no pages, made as they come into sight: at first as many
// as fill two views below the kept scroll position, then more whenever the end of those made comes within a view
// of sight (a scroll, a taller window). `make(i)` makes the i-th row; rows stand `spacing` px apart.
class GrowingRows : public QWidget {
public:
    GrowingRows(QScrollArea *scroll, int count, std::function<QWidget *(int)> make, int spacing);

    int made() const { return made_; }
    int count() const { return count_; }

private:
    // Makes rows until their heights reach `extent` px or every row is made.
    void growTo(int extent);
    void follow();

    QPointer<QScrollArea> scroll_;
    QVBoxLayout *layout_;
    std::function<QWidget *(int)> make_;
    int count_;
    int spacing_;
    int made_ = 0;
    int extent_ = 0;  // the made rows' heights as they hint them, with the spacing
};

}  // namespace kit
