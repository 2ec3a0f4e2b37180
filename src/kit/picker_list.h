#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <vector>

#include "kit/theme.h"

class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;
class PickerListModel;

// Small line icons of the pickers and dialogs, drawn here so every machine shows the same ones.
enum class PickerGlyph { search, chevron, close, truck, person, phone, calendar, bank, check };
QIcon pickerGlyph(PickerGlyph kind, const QColor &colour, int size = 24);

// One row of a pick list: a bold title, an optional second line and, where rows differ, its own icon.
struct PickerRow {
    QString title;
    QString subtitle;
    QIcon icon;  // none: the list's icon
};

// What sits in front of a row's texts.
enum class PickerLeading { plainIcon, circledIcon, picture };

// A list of rows to pick from, separated by thin dividers, each with its leading icon or picture and a
// chevron; or, when no row is shown, a centred text. Rows are painted, not built as widgets, so a list of
// thousands filters while the user types. Colours the palette has no role for are properties a style
// sheet can set (qproperty-dividerColor and so on).
class PickerList : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor dividerColor MEMBER dividerColor_)
    Q_PROPERTY(QColor subtitleColor MEMBER subtitleColor_)
    Q_PROPERTY(QColor circleColor MEMBER circleColor_)
    Q_PROPERTY(QColor circleIconColor MEMBER circleIconColor_)

public:
    struct Look {
        PickerLeading leading = PickerLeading::plainIcon;
        int leadingSize = 24;
        int titleLines = 1;
        int subtitleLines = 2;
        bool dense = false;
    };

    PickerList(std::vector<PickerRow> rows, Look look, const QString &emptyText, QWidget *parent = nullptr);
    ~PickerList() override;

    // The icon of every row without one of its own (plain or in a circle).
    void setIcon(const QIcon &icon);
    // The picture of a row, asked for once when the row is first painted.
    void setPictureSource(std::function<QPixmap(int row)> source);
    // The rows shown, by their position in the given rows, in this order.
    void setShownRows(std::vector<int> rows);
    const std::vector<int> &shownRows() const;
    // Space kept below the last row.
    void setBottomPadding(int pixels);

    // Called with a row's position in the given rows when it is clicked.
    std::function<void(int row)> onPicked;

    QListView *view() const { return view_; }
    QLabel *emptyLabel() const { return empty_; }
    // The texts a row shows, cut to their lines as painted (for checks and tooltips).
    QStringList shownTitles() const;

    // Used by the row painter.
    const std::vector<PickerRow> &rows() const { return rows_; }
    const Look &look() const { return look_; }
    const QIcon &iconFor(int row) const;
    QPixmap pictureFor(int row);
    QColor dividerColor() const { return dividerColor_; }
    QColor subtitleColor() const { return subtitleColor_; }
    QColor circleColor() const { return circleColor_; }
    QColor circleIconColor() const { return circleIconColor_; }

private:
    std::vector<PickerRow> rows_;
    Look look_;
    QIcon icon_;
    std::function<QPixmap(int)> pictureSource_;
    std::vector<QPixmap> pictures_;
    std::vector<bool> pictureAsked_;
    PickerListModel *model_;
    QListView *view_;
    QLabel *empty_;
    QStackedLayout *stack_;
    QColor dividerColor_ = theme::divider;
    QColor subtitleColor_ = theme::mutedText;
    QColor circleColor_ = theme::primaryContainer;
    QColor circleIconColor_ = theme::onPrimaryContainer;
};

// A text field with its label above it and an icon in front (the search fields and the guest's fields).
// The field is given, so a dialog may keep its own controllers.
QWidget *labelledField(const QString &label, QLineEdit *field, const QIcon &leading, const QString &hint = {});

// The header of the picker dialogs: the title in the large title style and a close button ("Kapat").
QWidget *pickerHeader(const QString &title, const std::function<void()> &onClose);

// The shaded line under a picker's search field that counts the rows shown.
QLabel *pickerCountLine(bool bold = false);

// The height of a window's content area that dialogs size against; the screen when there is no window.
QSize dialogWindowSize(const QWidget *context);
