/*
 * Builds a strip of two rows, one for a failing save and one for stored data that could not be
 * read, and keeps both in step with the store. The store holds the state: the constructor, each
 * saveStatusChanged signal and the close button lead to refresh(), which reads the store again and
 * sets texts and visibility from it. The two text getters answer from the rows as refresh() last
 * left them.
 */
#include "app/save_status_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/persistence/local_data_service.h"
#include "core/store/app_store.h"
#include "kit/page_kit.h"
#include "kit/theme.h"

namespace {

// Returns the row and hands its label back through `label`, whose stretch of 1 leaves a widget
// added later at the right edge, as the notice row's button is.
QWidget *messageRow(QWidget *parent, const char *objectName, const theme::Tone &tone, QLabel *&label) {
    auto *row = new QWidget(parent);
    row->setObjectName(QLatin1String(objectName));
    theme::styleFrame(row, tone.fill, tone.border);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(12);
    label = kit::paragraph(QString(), 13, tone.text, QFont::Medium);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the copy's path can be copied
    layout->addWidget(label, 1);
    return row;
}

}  // namespace

SaveStatusBar::SaveStatusBar(AppStore &store, QWidget *parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("saveStatusBar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    saveRow_ = messageRow(this, "saveFailureRow", theme::errorNotice, saveLabel_);
    noticeRow_ = messageRow(this, "unreadableDataRow", theme::warningTone, noticeLabel_);
    noticeClose_ = new QPushButton(QStringLiteral("Tamam"), noticeRow_);
    setButtonKind(noticeClose_, ButtonKind::text);
    noticeRow_->layout()->addWidget(noticeClose_);
    layout->addWidget(saveRow_);
    layout->addWidget(noticeRow_);
    connect(noticeClose_, &QPushButton::clicked, this, [this] {
        store_.dismissUnreadableDataNotice();
        refresh();
    });
    connect(&store_, &AppStore::saveStatusChanged, this, &SaveStatusBar::refresh);
    refresh();
}

// Both sentences put their own full stop after the reason, so closing stops are cut first: " Disk
// dolu.. " becomes "Disk dolu". Trimming comes before, or a trailing space would hide the stops.
QString SaveStatusBar::saveFailureMessage(const QString &reason, bool retrying) {
    QString said = reason.trimmed();
    while (said.endsWith(QLatin1Char('.'))) said.chop(1);
    if (!retrying)
        return QStringLiteral(
                   "Değişiklikler kaydedilemiyor: %1. Kayıtlı dosyalar olduğu gibi korunuyor; bu oturumdaki "
                   "değişiklikler kaydedilmeyecek. Programı kapatıp yeniden açın.")
            .arg(said);
    return QStringLiteral(
               "Değişiklikler kaydedilemiyor: %1. Kayıt birkaç saniyede bir yeniden deneniyor; "
               "sorun giderilene kadar programı kapatmayın.")
        .arg(said);
}

// isHidden() reads the row's own flag, so the answer holds even while the window itself is not
// shown.
QString SaveStatusBar::saveText() const { return saveRow_->isHidden() ? QString() : saveLabel_->text(); }

QString SaveStatusBar::noticeText() const { return noticeRow_->isHidden() ? QString() : noticeLabel_->text(); }

void SaveStatusBar::refresh() {
    const std::optional<QString> &error = store_.lastSaveError();
    const QString said = error ? saveFailureMessage(*error, store_._localDataService().isOpen()) : QString();
    // The strip lies under a page opened over the whole window (a clinical page): a failure that begins meanwhile is
    // told on that page too.
    if (!said.isEmpty() && said != saveLabel_->text() && window()->isVisible() && noticeWindow(this) != window())
        showWindowNotice(this, said, 12000);
    // Set after the comparison above, which needs the old text: the same failure reported again
    // then raises no second window notice.
    saveLabel_->setText(said);
    saveRow_->setVisible(error.has_value());
    noticeLabel_->setText(store_.unreadableDataNotice.value_or(QString()));
    noticeRow_->setVisible(store_.unreadableDataNotice.has_value());
    setVisible(error.has_value() || store_.unreadableDataNotice.has_value());
}
