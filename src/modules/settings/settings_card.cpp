/*
 * Provides the frame shared by settings cards, along with header and switch rows, file choosers
 * and error texts for them. The constructor only prepares an empty column; content appears when
 * refresh() empties that column and hands it to build(). The row helpers return widgets without a
 * parent, so the caller has to place them in a layout. The file choosers ask one process-wide set
 * of overrides first and open a dialog only when the matching one is empty.
 */
#include "modules/settings/settings_card.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QVBoxLayout>

#include "core/cloud/supabase_client.h"
#include "core/platform/app_error.h"
#include "kit/file_dialogs.h"
#include "kit/page_kit.h"
#include "kit/theme.h"

SettingsCard::SettingsCard(AppStore &store, const char *objectName, QWidget *parent) : QFrame(parent), store_(store) {
    setObjectName(QLatin1String(objectName));
    setAttribute(Qt::WA_StyledBackground);
    theme::styleFrame(this, theme::surface, theme::outline, 12);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(20, 18, 20, 20);
    column_->setSpacing(12);
}

namespace {
// Empties a layout: its widgets go at the next turn of the event loop (one may be sending the signal that
// led here), nested layouts at once.
void clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deletion is deferred, so without hiding, the old widget would stay visible among the
            // rebuilt ones until then.
            widget->hide();
            widget->deleteLater();
            // Deleting the item frees only the layout's wrapper, not the widget.
            delete item;
        } else if (QLayout *nested = item->layout()) {
            // A nested layout is its own item, so deleting it frees both. It is emptied first
            // because deleting a layout leaves its widgets alive.
            clearLayout(nested);
            delete nested;
        } else {
            delete item;
        }
    }
}
}  // namespace

// The column itself survives, keeping its margins and spacing, but pointers to widgets from the
// previous build must not be used afterwards.
void SettingsCard::refresh() {
    clearLayout(column_);
    build(column_);
}

namespace settingsui {

QWidget *cardHeader(const QIcon &icon, const QString &title, const QString &subtitle, QWidget *trailing) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(kit::iconLabel(icon, 26), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(kit::textLabel(title, 17, QFont::Bold, theme::onSurface, "cardTitle"));
    if (!subtitle.isEmpty()) texts->addWidget(kit::paragraph(subtitle, 13, theme::mutedText));
    layout->addLayout(texts, 1);
    if (trailing) layout->addWidget(trailing, 0, Qt::AlignTop);
    return row;
}

QWidget *switchRow(const QString &title, const QString &subtitle, bool checked, const char *objectName,
                   std::function<void(bool)> toggled, QCheckBox **created) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kit::textLabel(title, 14, QFont::DemiBold, theme::onSurface));
    if (!subtitle.isEmpty()) texts->addWidget(kit::paragraph(subtitle, 12.5, theme::mutedText));
    layout->addLayout(texts, 1);
    auto *box = new QCheckBox(row);
    box->setObjectName(QLatin1String(objectName));
    box->setChecked(checked);
    box->setAccessibleName(title);
    box->setCursor(Qt::PointingHandCursor);
    // Connected after setChecked, so the initial state does not reach the callback. The callback
    // must not be empty, as calling an empty std::function throws.
    QObject::connect(box, &QCheckBox::toggled, box, [toggled = std::move(toggled)](bool on) { toggled(on); });
    layout->addWidget(box, 0, Qt::AlignVCenter);
    if (created) *created = box;
    return row;
}

}  // namespace settingsui

namespace settingsui {

namespace {
FileDialogs &dialogOverrides() {
    static FileDialogs dialogs;
    return dialogs;
}
// Builds a Qt name filter: "Images" with "*.png" and "*.jpg" gives "Images (*.png *.jpg)".
QString filterOf(const QString &label, const QStringList &patterns) {
    return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}
}  // namespace

void setFileDialogsForTesting(FileDialogs dialogs) { dialogOverrides() = std::move(dialogs); }

// Rethrows the failure to learn its type, so it must not be null.
QString failureText(std::exception_ptr failure, const QStringList &prefixes) {
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const CloudStateError &error) {
        text = error.message();
    } catch (...) {
        text = describeException(failure);
    }
    // Each prefix is removed once, at its first match anywhere in the text: "A: A: x" with the
    // prefix "A: " becomes "A: x".
    for (const QString &prefix : prefixes) {
        const qsizetype at = text.indexOf(prefix);
        if (at >= 0) text.remove(at, prefix.size());
    }
    return text;
}

// The strings are taken by value so that the coroutine owns them while it is suspended.
QCoro::Task<std::optional<QString>> chooseSavePath(QWidget *owner, QString suggestedPath, QString label,
                                                   QStringList patterns) {
    if (dialogOverrides().save) co_return dialogOverrides().save(suggestedPath);
    co_return co_await kit::chooseSaveFile(owner, suggestedPath, filterOf(label, patterns));
}

QCoro::Task<std::optional<QString>> chooseOpenPath(QWidget *owner, QString label, QStringList patterns) {
    if (dialogOverrides().open) co_return dialogOverrides().open(label, patterns);
    co_return co_await kit::chooseOpenFile(owner, QString(), filterOf(label, patterns));
}

}  // namespace settingsui
