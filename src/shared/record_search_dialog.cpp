#include "shared/record_search_dialog.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "core/rules/record_search.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/page_kit.h"
#include "kit/theme.h"

namespace {
constexpr int kMaxWidth = 700;
}

RecordSearchPanel::RecordSearchPanel(const QString &title, std::vector<PickerRow> rows, const QStringList &searchTexts,
                                     const QString &countNoun, const QString &emptyText, const QString &hintText,
                                     const QString &searchLabel, QWidget *parent)
    : QWidget(parent), countNoun_(countNoun) {
    setObjectName(QStringLiteral("recordSearchPanel"));
    // Folded once: the entries do not change while the dialog is open.
    folded_.reserve(searchTexts.size());
    for (const QString &text : searchTexts) folded_ << normalizeCustomerPickerQuery(text);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pickerHeader(title, [this] {
        if (onClose) onClose();
    }));
    layout->addWidget(kit::divider("divider"));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(18, 14, 18, 0);
    body->setSpacing(10);
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("searchField"));
    const QColor iconColour = palette().color(QPalette::Text);
    body->addWidget(labelledField(searchLabel, field_, pickerGlyph(PickerGlyph::search, iconColour, 20), hintText));
    clear_ = field_->addAction(pickerGlyph(PickerGlyph::close, iconColour, 18), QLineEdit::TrailingPosition);
    clear_->setObjectName(QStringLiteral("clearSearch"));
    clear_->setToolTip(QStringLiteral("Aramayı temizle"));
    connect(clear_, &QAction::triggered, field_, &QLineEdit::clear);

    count_ = pickerCountLine(true);
    body->addWidget(count_);
    layout->addLayout(body);

    PickerList::Look look;
    look.leading = PickerLeading::circledIcon;
    look.leadingSize = 40;
    look.titleLines = 1;
    look.subtitleLines = 2;
    list_ = new PickerList(std::move(rows), look, emptyText);
    list_->setBottomPadding(12);
    list_->onPicked = [this](int row) {
        picked_ = row;
        if (onPicked) onPicked();
    };
    layout->addSpacing(6);
    layout->addWidget(list_, 1);

    connect(field_, &QLineEdit::textChanged, this, [this] { applyQuery(); });
    applyQuery();
}

void RecordSearchPanel::applyQuery() {
    const QString query = normalizeCustomerPickerQuery(field_->text());
    list_->setShownRows(matchingPositions(folded_, query));
    count_->setText(recordSearchCountText(static_cast<int>(list_->shownRows().size()), countNoun_, query.isEmpty()));
    // Blanks count as text here: the field can still be emptied.
    clear_->setVisible(!field_->text().isEmpty());
}

QCoro::Task<std::optional<int>> showRecordSearchDialogRows(QWidget *context, QString countNoun, QString emptyText,
                                                           std::vector<PickerRow> rows, QStringList searchTexts,
                                                           QString hintText, QString searchLabel, QString title) {
    auto *panel =
        new RecordSearchPanel(title, std::move(rows), searchTexts, countNoun, emptyText, hintText, searchLabel);
    QPointer<KeyboardSafeDialog> dialog =
        new KeyboardSafeDialog(panel, kMaxWidth, std::nullopt, Qt::AlignCenter, context);
    dialog->setObjectName(QStringLiteral("record-search-dialog"));
    dialog->setWindowTitle(title);
    panel->onClose = [target = dialog.data()] { target->reject(); };
    panel->onPicked = [target = dialog.data()] { target->accept(); };
    panel->searchField()->setFocus();

    const int result = co_await showDialogAndWait(dialog.data());
    if (!dialog) co_return std::nullopt;
    const std::optional<int> picked = result == QDialog::Accepted ? panel->picked() : std::nullopt;
    dialog->deleteLater();
    co_return picked;
}
