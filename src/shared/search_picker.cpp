#include "shared/search_picker.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/rules/record_search.h"
#include "core/rules/text_folding.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/theme.h"

namespace {
constexpr int kContentWidth = 680;
constexpr double kContentHeightShare = 0.62;
constexpr int kWideWindow = 700;
}  // namespace

SearchPickerPanel::SearchPickerPanel(std::vector<PickerRow> rows, const QStringList &searchTexts, const QIcon &icon,
                                     const QString &searchLabel, const QString &emptyText, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("searchPickerPanel"));
    // Lower-cased once: the items do not change while the dialog is open.
    lowered_.reserve(searchTexts.size());
    for (const QString &text : searchTexts) lowered_ << simpleLower(text);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("searchField"));
    layout->addWidget(
        labelledField(searchLabel, field_, pickerGlyph(PickerGlyph::search, palette().color(QPalette::Text), 20)));

    PickerList::Look look;
    look.leading = PickerLeading::plainIcon;
    look.titleLines = 2;
    look.subtitleLines = 2;
    list_ = new PickerList(std::move(rows), look, emptyText);
    list_->setIcon(icon);
    list_->onPicked = [this](int row) {
        picked_ = row;
        if (onPicked) onPicked();
    };
    layout->addWidget(list_, 1);
    connect(field_, &QLineEdit::textChanged, this, [this] { applyQuery(); });
    applyQuery();
}

void SearchPickerPanel::applyQuery() {
    list_->setShownRows(matchingPositions(lowered_, plainSearchQuery(field_->text())));
}

QCoro::Task<std::optional<int>> showSearchPickerRows(QWidget *context, std::vector<PickerRow> rows,
                                                     QStringList searchTexts, QIcon icon, QString title,
                                                     QString searchLabel, QString emptyText) {
    const QSize window = dialogWindowSize(context);
    auto *panel = new SearchPickerPanel(std::move(rows), searchTexts, icon, searchLabel, emptyText);
    panel->setFixedSize(kContentWidth, qRound(window.height() * kContentHeightShare));
    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"));
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);

    KeyboardStableAlertOptions options;
    options.title = title;
    options.content = panel;
    options.actions = {cancel};
    // Narrow windows scroll the content rather than cut it.
    options.scrollable = window.width() < kWideWindow;
    QPointer<StandardAlertDialog> dialog = new StandardAlertDialog(options, context);
    dialog->setObjectName(QStringLiteral("search-picker-dialog"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    panel->onPicked = [target = dialog.data()] { target->accept(); };
    panel->searchField()->setFocus();

    const int result = co_await showDialogAndWait(dialog.data());
    if (!dialog) co_return std::nullopt;
    const std::optional<int> picked = result == QDialog::Accepted ? panel->picked() : std::nullopt;
    dialog->deleteLater();
    co_return picked;
}
