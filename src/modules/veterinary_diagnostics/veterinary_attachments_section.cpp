/*
 * Lists the files attached to a laboratory result or an imaging record and carries out adding,
 * previewing, saving elsewhere and deleting. Each section rebuilds its whole body from the live
 * record whenever the store, the session, the cloud status or its own busy state changes, so
 * nothing in the rows is updated in place. The row widgets and the steps that wait for files or
 * the cloud are shared by both kinds. An action guards against a second run, marks itself busy,
 * copies what it needs, waits, and touches the section again only if it still exists.
 */
#include "modules/veterinary_diagnostics/veterinary_attachments_section.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTextLayout>
#include <algorithm>
#include <functional>

#include "core/account/attachment_cloud_files.h"
#include "core/cloud/veterinary_attachment_files.h"
#include "core/platform/app_error.h"
#include "core/records/business.h"
#include "core/rules/clinical_attachment_rules.h"
#include "core/rules/formatters.h"
#include "core/store/app_store.h"
#include "core/store/app_store_imaging.h"
#include "core/store/app_store_lab_results.h"
#include "kit/alert_dialogs.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/veterinary_diagnostics/veterinary_attachment_dialogs.h"
#include "modules/veterinary_diagnostics/veterinary_attachment_preview.h"

namespace {

using LabFiles = VeterinaryLabAttachmentService;
using ImagingFiles = VeterinaryImagingAttachmentService;

const QString kNotReachable = QStringLiteral("Dosya bu cihazda ve erişilebilir bulut kopyasında bulunamadı.");
const QString kPreviewUnreachable =
    QStringLiteral("Dosya bu cihazda yok ve buluttan indirilemedi. Bulut bağlantısını kontrol edin.");

// The name of the person adding a file: the signed-in user's name, else the username; empty without a session.
QString currentUserName(const AppStore &store) {
    if (!store.isAuthenticated()) return {};
    const auto user = store.currentUser();
    if (!user) return {};
    const QString name = user->name.trimmed();
    return name.isEmpty() ? user->username.trimmed() : name;
}

// Keyed to the same session test as the name, so the two do not disagree about whether somebody is
// signed in.
std::optional<QString> currentUserId(const AppStore &store) {
    if (!store.isAuthenticated()) return std::nullopt;
    return store.currentUserId;
}

// Everything a row shows and allows, worked out by its section.
struct RowState {
    QString id;
    QString fileName;
    QString mimeType;
    QString details;
    // Whether the managed copy was found on this device when the row was drawn.
    bool onDevice = false;
    // The attachment's own flag for a copy in the cloud; it says nothing about the connection.
    bool synced = false;
    bool connected = false;
    // Disables the buttons. A laboratory section sets it on all its rows, an imaging section just
    // on the row being worked on.
    bool busy = false;
    bool canDelete = false;
    bool canPreview = false;
    // Laboratory rows show no preview button for a file without a view; imaging rows say "Önizleme yok".
    bool hidePreviewWhenNone = false;
    // Filled only for a file that is on the device and not yet in the cloud.
    std::optional<QString> uploadProblem;
    // Its key, path, size or type fails: it never travels.
    std::optional<QString> transferProblem;
    QString badge;  // the kind's short name, read by a screen reader
    QIcon badgeIcon;
    QColor badgeColour;

    // A local copy is enough by itself. Without one, the file must be in the cloud, the cloud must
    // be connected and no transfer problem may stand in the way; synced but offline is therefore
    // not reachable.
    bool reachable() const { return onDevice || (synced && connected && !transferProblem); }
};

// Fills what both kinds have in common. The caller adds the badge, busy and canDelete, and
// hidePreviewWhenNone where it applies.
template <class Kind>
RowState rowStateOf(const AppStore &store, const typename Kind::Record &record,
                    const typename Kind::Attachment &attachment, bool onDevice) {
    RowState row;
    row.id = attachment.id;
    row.fileName = attachment.fileName;
    row.mimeType = attachment.mimeType;
    row.details = formatVeterinaryImagingFileSize(attachment.sizeBytes) + QStringLiteral(" • ") +
                  formatDateTime(attachment.addedAt);
    // A blank name is left out together with its separator, so the line then ends with the date.
    if (!attachment.addedByName.trimmed().isEmpty())
        row.details += QStringLiteral(" • ") + attachment.addedByName.trimmed();
    row.onDevice = onDevice;
    row.synced = attachment.storageSynced;
    row.connected = store.cloudConnected();
    row.canPreview = veterinaryImagingAttachmentCanPreview(attachment);
    // Judged against the business and the record the file belongs to. A problem here replaces the
    // status text and rules out a download, but a copy on the device can still be opened.
    row.transferProblem = VeterinaryFileCloudSync<Kind>::transferProblem(
        attachment, store.cloudSyncService().localMeta.businessId, record);
    if (onDevice && !attachment.storageSynced) row.uploadProblem = store.attachmentUploadProblem(attachment.id);
    return row;
}

// Information and buttons on one line from 760 px of available width, the buttons under it below.
class AttachmentRow : public QFrame {
public:
    // Starts stacked; the first resize event switches to one line when there is room.
    explicit AttachmentRow(QWidget *info, QWidget *buttons) {
        setObjectName(QStringLiteral("attachmentRow"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#attachmentRow { background: white; border: 1px solid %1; border-radius: 10px; }")
                          .arg(theme::outline.name()));
        layout_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
        layout_->setContentsMargins(12, 10, 12, 10);
        layout_->setSpacing(10);
        layout_->addWidget(info, 1);
        layout_->addWidget(buttons, 0, Qt::AlignLeft | Qt::AlignVCenter);
        buttons_ = buttons;
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QFrame::resizeEvent(event);
        const bool wide = width() >= 760;
        const auto direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // Acts only when the limit of 760 px is crossed, so ordinary resizing does not set the
        // layout again. The alignment must change along with the direction: the buttons sit at the
        // right beside the text and at the left under it.
        if (layout_->direction() != direction) {
            layout_->setDirection(direction);
            layout_->setAlignment(buttons_,
                                  wide ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
        }
    }

private:
    QBoxLayout *layout_;
    QWidget *buttons_;
};

// A file name in at most two lines, broken anywhere when it must be, cut with an ellipsis after the second: a long
// name without blanks never widens the page.
class FileNameLabel : public kit::PlainLabel {
public:
    explicit FileNameLabel(QString name) : full_(std::move(name)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setToolTip(full_);
        // The full name stands in until the first resize breaks it to the real width; full_ and
        // the tooltip always keep it uncut.
        setText(full_);
    }
    const QString &fullText() const { return full_; }
    // The small minimum width lets the layout shrink the label far below the length of its name.
    QSize minimumSizeHint() const override { return {60, fontMetrics().lineSpacing()}; }
    QSize sizeHint() const override {
        // Wishes for the whole name on one line, with 2 px to spare so that rounding does not
        // force a break.
        return {fontMetrics().horizontalAdvance(full_) + 2, fontMetrics().lineSpacing()};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Counts the same lines that resizeEvent() shows, so the reserved height fits the text: a
        // name needing two lines gets two line spacings.
        return static_cast<int>(linesAt(width).size()) * fontMetrics().lineSpacing();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        // Always broken anew from full_, never from the shown text, so a widened label gets back
        // what was cut.
        const QString shown = linesAt(width()).join(QLatin1Char('\n'));
        // Setting a text asks for a new layout, which can resize the label again; skipping an
        // equal text ends that circle.
        if (shown != text()) setText(shown);
    }

private:
    // Breaks the full name into one or two lines for a width. The text layout finds the breaks; a
    // third line is only asked for to learn whether text is left over.
    QStringList linesAt(int width) const {
        QTextLayout layout(full_, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        int lastStart = 0;
        bool more = false;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            // Two lines are already stored and the layout still has text, so the second must be
            // shortened.
            if (lines.size() == 2) {
                more = true;
                break;
            }
            // A layout line needs a positive width, and a label not yet laid out may have none.
            line.setLineWidth(std::max(1, width));
            // Remembered so that the ellipsis is applied to all the text from the second line on,
            // not just to the part that fitted.
            lastStart = line.textStart();
            lines << full_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        // The second line is replaced by the rest of the name cut to the width. A name that needs
        // four lines thus shows its first line whole and then the start of the remainder with an
        // ellipsis.
        if (more) lines.last() = fontMetrics().elidedText(full_.mid(lastStart), Qt::ElideRight, std::max(1, width));
        // At least one entry is returned, which keeps heightForWidth() from answering zero.
        if (lines.isEmpty()) lines << QString();
        return lines;
    }

    QString full_;
};

QLabel *badgeOf(const RowState &row) {
    auto *badge = new kit::PlainLabel;
    badge->setObjectName(QStringLiteral("attachmentBadge"));
    badge->setAccessibleName(row.badge);
    // Asks for the pixmap at the screen's pixel ratio so that the icon stays sharp on dense
    // displays.
    badge->setPixmap(row.badgeIcon.pixmap(QSize(24, 24), badge->devicePixelRatioF()));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(44, 44);
    badge->setStyleSheet(
        QStringLiteral("background:%1;color:%2;border-radius:8px;")
            .arg(theme::withAlpha(row.badgeColour, 0.12).name(QColor::HexArgb), row.badgeColour.name()));
    return badge;
}

QPushButton *rowButton(const QString &text, const char *name, LineIcon icon, bool enabled, std::function<void()> press,
                       const QColor &colour = theme::primary) {
    auto *button = new QPushButton(lineIcon(icon, colour), text);
    button->setObjectName(QLatin1String(name));
    setButtonKind(button, ButtonKind::text);
    button->setEnabled(enabled);
    // The button is also the connection's context, so the handler goes away with it.
    QObject::connect(button, &QPushButton::clicked, button, std::move(press));
    return button;
}

// The order matters: the sections fill this with three lambdas in braces, by position.
struct RowActions {
    std::function<void()> preview, saveAs, remove;
};

// Builds a row from its state alone. It reads no store or record, so everything that may change
// must be in the state before the call.
QWidget *attachmentRow(const RowState &row, const RowActions &actions) {
    auto *info = new QWidget;
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(0, 0, 0, 0);
    infoRow->setSpacing(12);
    infoRow->addWidget(badgeOf(row), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new FileNameLabel(row.fileName);
    name->setObjectName(QStringLiteral("attachmentName"));
    name->setFont(theme::font(14, QFont::DemiBold));
    texts->addWidget(name);
    auto *details = new kit::PlainLabel(row.details);
    details->setObjectName(QStringLiteral("attachmentDetails"));
    details->setWordWrap(true);
    theme::applyTextStyle(details, theme::TextStyle::bodySmall);
    texts->addWidget(details);
    auto *status = new kit::PlainLabel(
        row.transferProblem ? *row.transferProblem : attachmentStatusText(row.onDevice, row.synced, row.uploadProblem));
    status->setObjectName(QStringLiteral("attachmentStatus"));
    status->setWordWrap(true);
    const bool problem =
        row.transferProblem.has_value() || (row.onDevice && !row.synced && row.uploadProblem.has_value());
    status->setProperty("problem", problem);
    status->setFont(theme::font(12, QFont::Medium));
    status->setStyleSheet(QStringLiteral("color:%1;")
                              .arg(problem
                                       ? theme::error.name()
                                       : (row.onDevice || row.synced ? theme::mutedText.name() : theme::note.name())));
    texts->addWidget(status);
    infoRow->addLayout(texts, 1);

    auto *buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("attachmentButtons"));
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(4);
    // Imaging rows keep a disabled button with other words for a file without a view; laboratory
    // rows leave the button out.
    if (row.canPreview || !row.hidePreviewWhenNone)
        buttonRow->addWidget(rowButton(row.canPreview ? QStringLiteral("Önizle") : QStringLiteral("Önizleme yok"),
                                       "attachmentPreview", LineIcon::openInNew,
                                       !row.busy && row.reachable() && row.canPreview, actions.preview));
    buttonRow->addWidget(rowButton(QStringLiteral("Farklı kaydet"), "attachmentSaveAs", LineIcon::arrowIn,
                                   !row.busy && row.reachable(), actions.saveAs));
    if (row.canDelete)
        buttonRow->addWidget(rowButton(QStringLiteral("Sil"), "attachmentDelete", LineIcon::remove, !row.busy,
                                       actions.remove, theme::error));
    auto *frame = new AttachmentRow(info, buttons);
    // Lets a row be told apart by its attachment, since the object names are the same in every
    // row.
    frame->setProperty("attachmentId", row.id);
    return frame;
}

// The header (icon, title with the count, "Dosya ekle"), the hint and the rows or the empty text.
QWidget *sectionBody(const QString &title, const QString &hint, QPushButton *add, const std::vector<QWidget *> &rows,
                     const QString &emptyText) {
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *icon = new kit::PlainLabel;
    icon->setPixmap(lineIcon(LineIcon::link, theme::primary).pixmap(20, 20));
    header->addWidget(icon);
    auto *heading = new kit::PlainLabel(title);
    heading->setObjectName(QStringLiteral("attachmentsTitle"));
    heading->setFont(theme::font(15, QFont::Bold));
    header->addWidget(heading, 1);
    // A null button means that the user may not add files; the heading then takes the whole line.
    if (add) header->addWidget(add);
    column->addLayout(header);
    auto *hintLabel = new kit::PlainLabel(hint);
    hintLabel->setObjectName(QStringLiteral("attachmentsHint"));
    hintLabel->setWordWrap(true);
    theme::applyTextStyle(hintLabel, theme::TextStyle::bodySmall);
    hintLabel->setStyleSheet(QStringLiteral("color:%1;").arg(theme::mutedText.name()));
    column->addWidget(hintLabel);
    if (rows.empty()) {
        auto *empty = new kit::PlainLabel(emptyText);
        empty->setObjectName(QStringLiteral("attachmentsEmpty"));
        empty->setWordWrap(true);
        empty->setStyleSheet(QStringLiteral("color:%1;").arg(theme::mutedText.name()));
        column->addWidget(empty);
    }
    for (QWidget *row : rows) column->addWidget(row);
    return body;
}

BusyButton *addButton(bool busy, bool enabled, std::function<void()> press) {
    auto *button = new BusyButton(QStringLiteral("Dosya ekle"), ButtonKind::outlined);
    button->setObjectName(QStringLiteral("attachmentAdd"));
    button->setNormalIcon(lineIcon(LineIcon::add, theme::primary));
    // The busy state also blocks a press, whatever the caller allows.
    button->setEnabled(enabled && !busy);
    if (busy) button->setBusy(true, QStringLiteral("Dosya ekle"), 16);
    QObject::connect(button, &QPushButton::clicked, button, std::move(press));
    return button;
}

// Exchanges the section's body. The old one is hidden at once so that the two never show together,
// but deleted later: the redraw may have been started by a press on a button inside it, whose
// signal is still being handled.
void placeBody(QVBoxLayout *column, QPointer<QWidget> &body, QWidget *next) {
    if (body) {
        body->hide();
        body->deleteLater();
    }
    body = next;
    column->addWidget(next);
    // At once, not on the queued show of a child added to a shown parent: the rows answer presses right away.
    if (column->parentWidget()->isVisible()) next->show();
}

// Works on the badge text set by the sections. Whatever is not named here is a picture badge and
// gets the last colour.
QColor kindColour(const QString &badge) {
    if (badge == QLatin1String("PDF")) return theme::error;
    if (badge == QLatin1String("CSV") || badge == QLatin1String("XLS")) return theme::success;
    if (badge == QLatin1String("DCM")) return theme::agendaControl;
    if (badge == QLatin1String("TXT") || badge == QLatin1String("DOSYA")) return theme::mutedText;
    return theme::statusConfirmed;
}

// A picture's badge: its type ("PNG", "JPEG", "WEBP"), "RESİM" when the name has none.
QString pictureBadge(const QString &extension) {
    // Sizes include the dot: ".png" has 4 and gives "PNG", ".jpeg" has 5 and gives "JPEG". A
    // longer extension would not make a short badge, so it falls back to the general word too.
    return extension.size() > 1 && extension.size() <= 5 ? extension.mid(1).toUpper() : QStringLiteral("RESİM");
}

// The icon of a kind: a PDF, a table, a picture, a heart monitor (DICOM) or a page.
QIcon kindIcon(const QString &badge, const QColor &colour) {
    if (badge == QLatin1String("PDF")) return lineIcon(LineIcon::pdfFile, colour);
    if (badge == QLatin1String("CSV") || badge == QLatin1String("XLS")) return lineIcon(LineIcon::tableFile, colour);
    if (badge == QLatin1String("DCM")) return appIcon(AppIcon::monitorHeart, colour);
    if (badge == QLatin1String("TXT") || badge == QLatin1String("DOSYA")) return lineIcon(LineIcon::note, colour);
    return lineIcon(LineIcon::imageFile, colour);
}

void setBadge(RowState &row, const QString &badge) {
    row.badge = badge;
    // The colour must be set before the icon, which is drawn in it.
    row.badgeColour = kindColour(badge);
    row.badgeIcon = kindIcon(badge, row.badgeColour);
}

template <class Attachment>
Attachment *findAttachment(std::vector<Attachment> &attachments, const QString &id) {
    const auto it =
        std::find_if(attachments.begin(), attachments.end(), [&id](const Attachment &a) { return a.id == id; });
    return it == attachments.end() ? nullptr : &*it;
}

bool touches(const StoreChange &change, Collection collection) {
    // A change of the branch counts for every collection, even when the collection itself is not
    // named in the change.
    return change.currentBranch || change.touches(collection);
}

// Saves the file elsewhere; answers the message to show, none after a cancel.
template <class Kind>
QCoro::Task<std::optional<QString>> saveStep(QPointer<QWidget> context, AppStore &store, typename Kind::Record record,
                                             typename Kind::Attachment attachment) {
    std::optional<QString> message;
    try {
        // Answers whether the file is on the device afterwards; a synced file may have to be
        // fetched first, so this can wait for the network.
        const bool present = co_await bringAttachmentFileLocal<Kind>(store, std::move(record), attachment);
        // Thrown so that the catch below puts the same prefix before it as before other failures.
        if (!present) throw AttachmentFileError(kNotReachable);
        // The section went away during the wait: no save dialog is opened for a view that is gone.
        if (!context) co_return std::nullopt;
        const std::optional<QString> path = co_await saveAttachmentAs<Kind>(context, attachment);
        // A cancelled dialog gives no path, so the message stays empty and nothing is shown.
        if (path) message = QStringLiteral("Dosya kaydedildi: ") + *path;
    } catch (...) {
        message = QStringLiteral("Dosya kaydedilemedi: ") + describeException(std::current_exception());
    }
    co_return message;
}

// Opens the preview page once the file is on the device and waits until it is closed; answers the message to show.
template <class Kind>
QCoro::Task<std::optional<QString>> previewStep(QPointer<QWidget> context, AppStore &store,
                                                typename Kind::Record record, typename Kind::Attachment attachment) {
    // The kind only chooses the wording here; the steps are the same for both.
    const QString failurePrefix = std::is_same_v<Kind, vetfiles::LabKind>
                                      ? QStringLiteral("Tahlil dosyası açılamadı: ")
                                      : QStringLiteral("Görüntüleme dosyası açılamadı: ");
    std::optional<QString> message;
    try {
        const bool present = co_await bringAttachmentFileLocal<Kind>(store, std::move(record), attachment);
        if (!context) co_return std::nullopt;
        // Returned as it stands, without the prefix, since the text is a full explanation by
        // itself.
        if (!present) co_return kPreviewUnreachable;
        // Decided at compile time, because each opener takes only its own attachment type and the
        // other call would not compile.
        if constexpr (std::is_same_v<Kind, vetfiles::LabKind>)
            co_await openVeterinaryLabAttachmentPreview(context, store, attachment);
        else
            co_await openVeterinaryImagingAttachmentPreview(context, store, attachment);
    } catch (...) {
        message = failurePrefix + describeException(std::current_exception());
    }
    co_return message;
}

// Previews the file (`preview`) or saves it elsewhere.
template <class Kind>
QCoro::Task<std::optional<QString>> fileStep(bool preview, QPointer<QWidget> context, AppStore &store,
                                             typename Kind::Record record, typename Kind::Attachment attachment) {
    // The one entry for both sections' fileOperation(), so their guards and busy marks are written
    // once per section.
    if (preview) co_return co_await previewStep<Kind>(context, store, std::move(record), attachment);
    co_return co_await saveStep<Kind>(context, store, std::move(record), attachment);
}

// Deletes a file everywhere: the store's checks first (`refusal`), then the cloud copy when it has one, then the entry
// (`remove`, which finds the record again after the wait), then the copy on this device. Answers the message to show.
// A failed cloud deletion leaves the entry and the file; `localFailureShown` says whether a failure of the last step
// is told.
template <class Kind>
QCoro::Task<std::optional<QString>> deleteStep(AppStore &store, typename Kind::Record record,
                                               typename Kind::Attachment attachment, bool cloudCopy,
                                               std::function<std::optional<QString>()> remove, QString failurePrefix,
                                               bool localFailureShown) {
    std::optional<QString> message;
    try {
        // A failure here jumps past the removal to the outer catch, which is what keeps the entry
        // in place.
        if (cloudCopy) co_await deleteAttachmentCloudCopy<Kind>(store, record, attachment);
        // A refusal is answered without the prefix and ends the step before the copy on this
        // device is touched.
        if (const std::optional<QString> refusal = remove()) co_return refusal;
        try {
            VeterinaryAttachmentFiles<Kind>::deleteLocal(attachment);
        } catch (...) {
            // A copy left on this device is no longer listed, shown or uploaded.
            if (localFailureShown) throw;
        }
    } catch (...) {
        message = failurePrefix + describeException(std::current_exception());
    }
    co_return message;
}

}  // namespace

QString attachmentStatusText(bool onDevice, bool synced, const std::optional<QString> &uploadProblem) {
    // The four cases follow from two flags. The upload problem matters only in the second, a file
    // on this device without a cloud copy; a synced file ignores it.
    if (onDevice && synced) return QStringLiteral("Bu cihazda ve bulutta mevcut");
    if (onDevice) return uploadProblem.value_or(QStringLiteral("Bu cihazda mevcut • buluta gönderim bekliyor"));
    if (synced) return QStringLiteral("Bulutta mevcut • açıldığında indirilecek");
    return QStringLiteral("Bu cihazda dosya bulunamadı");
}

// ---- Laboratory

LabAttachmentsSection::LabAttachmentsSection(AppStore &store, QString resultId, QWidget *parent)
    : QWidget(parent), store_(store), resultId_(std::move(resultId)) {
    setObjectName(QStringLiteral("labAttachments"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    // The section is the receiver of all three connections, so they end with it and no redraw
    // reaches a deleted section.
    connect(&store_, &AppStore::stateChanged, this, [this](const StoreChange &change) {
        if (touches(change, Collection::veterinaryLabResults)) redraw();
    });
    connect(&store_, &AppStore::sessionChanged, this, [this] { redraw(); });
    connect(&store_, &AppStore::cloudStatusChanged, this, [this] { redraw(); });
    redraw();
}

void LabAttachmentsSection::setCanManage(bool canManage) {
    // An unchanged right causes no redraw. The owner of the section supplies this value, unlike
    // the imaging section, which works out its own.
    if (canManage_ == canManage) return;
    canManage_ = canManage;
    redraw();
}

// Looked up by id at each use, so the section follows the store when the object in the list is
// replaced, and finds nothing once it is gone.
std::shared_ptr<VeterinaryLabResult> LabAttachmentsSection::result() const {
    for (const auto &result : store_.veterinaryLabResults)
        if (result->id == resultId_) return result;
    return nullptr;
}

void LabAttachmentsSection::setBusy(bool busy) {
    busy_ = busy;
    // Also redraws when the value stays the same; ending an action this way brings the rows up to
    // date with what it did.
    redraw();
}

void LabAttachmentsSection::redraw() {
    const auto held = result();
    // A copy, so that sorting does not reorder the record itself. It is empty when the result is
    // gone, which also means the loop below never uses a null `held`.
    std::vector<VeterinaryLabAttachment> attachments =
        held ? held->attachments : std::vector<VeterinaryLabAttachment>{};
    // Newest first; files added at the same moment keep their order in the record.
    std::stable_sort(attachments.begin(), attachments.end(),
                     [](const auto &a, const auto &b) { return b.addedAt < a.addedAt; });
    std::vector<QWidget *> rows;
    for (const auto &attachment : attachments) {
        RowState row = rowStateOf<vetfiles::LabKind>(store_, *held, attachment, LabFiles::exists(attachment));
        const QString extension = vetfiles::fileExtension(attachment.fileName);
        // The ".pdf" name is tested before the media type, so such a file gets the PDF badge even
        // with an image type. After pictures, the extension alone decides between the table, text
        // and general badges.
        if (extension == QLatin1String(".pdf"))
            setBadge(row, QStringLiteral("PDF"));
        else if (attachment.mimeType.startsWith(QLatin1String("image/")))
            setBadge(row, pictureBadge(extension));
        else if (extension == QLatin1String(".csv"))
            setBadge(row, QStringLiteral("CSV"));
        else if (extension == QLatin1String(".xls") || extension == QLatin1String(".xlsx"))
            setBadge(row, QStringLiteral("XLS"));
        else
            setBadge(row, extension == QLatin1String(".txt") ? QStringLiteral("TXT") : QStringLiteral("DOSYA"));
        row.busy = busy_;
        row.canDelete = canManage_;
        row.hidePreviewWhenNone = true;
        // The lambdas outlive this function and its sorted copy, so they keep just the id and look
        // the attachment up when pressed.
        const QString id = attachment.id;
        rows.push_back(
            attachmentRow(row, {[this, id] { preview(id); }, [this, id] { saveAs(id); }, [this, id] { remove(id); }}));
    }
    // Without the right there is no button at all, where the imaging section shows a disabled one.
    QPushButton *addAction = canManage_ ? addButton(busy_, true, [this] { add(); }) : nullptr;
    placeBody(
        column_, body_,
        sectionBody(QStringLiteral("Tahlil dosyaları (%1)").arg(attachments.size()),
                    QStringLiteral("PDF, görsel, CSV/Excel veya TXT ekleyebilirsiniz. Dosya başına en fazla 25 MB, "
                                   "kayıt başına en fazla 12 dosya."),
                    addAction, rows, QStringLiteral("Bu tahlil kaydına henüz dosya eklenmedi.")));
}

// Imports a chosen file and hands it to the store. Between those two steps the file exists in the
// managed folder without an entry, and `imported` holds a value exactly then, so a failure knows
// what to clean up.
QCoro::Task<> LabAttachmentsSection::add() {
    if (!canManage_ || busy_) co_return;
    const auto held = result();
    if (!held) co_return;
    // Lives in the coroutine's frame and turns null when the section is destroyed during the
    // dialog.
    QPointer<LabAttachmentsSection> self(this);
    // store_ is a member and cannot be read once the section is gone, so the address is kept apart
    // from it.
    AppStore *storeOf = &store_;
    setBusy(true);
    std::optional<VeterinaryLabAttachment> imported;
    std::optional<QString> message;
    try {
        // Name and id are read before the dialog, so the file is credited to the user who began
        // the step.
        const QString name = currentUserName(store_);
        const std::optional<QString> userId = currentUserId(store_);
        const VeterinaryLabResult copy = *held;
        imported = co_await pickAndImportAttachment<vetfiles::LabKind>(this, copy, name, userId);
        if (imported) {
            // `held` and the store outlive the section; a result taken off the list is refused by the store.
            AppStore &store = *storeOf;
            const std::optional<QString> refusal = takeImportedLabAttachment(store, *held, *imported);
            message = refusal ? *refusal : QStringLiteral("Dosya eklendi: ") + imported->fileName;
            imported.reset();  // taken: kept in the record or deleted with its refusal
        }
    } catch (const AttachmentImportRejection &rejection) {
        message = rejection.message();
    } catch (...) {
        message = QStringLiteral("Tahlil dosyası eklenemedi: ") + describeException(std::current_exception());
        // The copy was made but not taken into the record; it is deleted so that no file without
        // an entry stays behind. A failure of this clean-up is dropped in favour of the first
        // message.
        if (imported) {
            try {
                LabFiles::deleteLocal(*imported);
            } catch (...) {
            }
        }
    }
    // Everything after this line uses members, so a destroyed section must leave here.
    if (!self) co_return;
    if (message) showSnackBar(this, *message);
    setBusy(false);
}

QCoro::Task<> LabAttachmentsSection::saveAs(QString attachmentId) {
    co_await fileOperation(false, std::move(attachmentId));
}

QCoro::Task<> LabAttachmentsSection::preview(QString attachmentId) {
    co_await fileOperation(true, std::move(attachmentId));
}

QCoro::Task<> LabAttachmentsSection::fileOperation(bool preview, QString attachmentId) {
    // One action at a time for the whole section: a running import, preview, save or deletion
    // blocks the others.
    if (busy_) co_return;
    const auto held = result();
    const VeterinaryLabAttachment *found = held ? findAttachment(held->attachments, attachmentId) : nullptr;
    if (!found) co_return;
    // Copied because `found` points into the live list, which may change during the wait.
    const VeterinaryLabAttachment attachment = *found;
    QPointer<QWidget> self(this);
    setBusy(true);
    // For a preview this waits until the page is closed, so the rows stay disabled for as long as
    // it is open.
    const std::optional<QString> message =
        co_await fileStep<vetfiles::LabKind>(preview, self, store_, *held, attachment);
    if (!self) co_return;
    if (message) showSnackBar(this, *message);
    setBusy(false);
}

// Deletes after a confirmation. The record is looked up twice, since the time the dialog stays
// open is enough for a sync or another user action to change it.
QCoro::Task<> LabAttachmentsSection::remove(QString attachmentId) {
    if (!canManage_ || busy_) co_return;
    auto held = result();
    const VeterinaryLabAttachment *found = held ? findAttachment(held->attachments, attachmentId) : nullptr;
    if (!found) co_return;
    const VeterinaryLabAttachment attachment = *found;
    QPointer<QWidget> self(this);
    const QString text = attachment.fileName + QStringLiteral(" dosyası bu tahlil kaydından kaldırılacak.");
    // Named before the wait: temporaries inside a co_await expression are not safe with GCC 12.
    const QString dialog = QStringLiteral("labAttachmentDeleteDialog");
    const QString title = QStringLiteral("Tahlil dosyasını sil");
    const QString yesText = QStringLiteral("Sil");
    const bool yes = co_await kit::confirm(this, dialog, title, text, yesText);
    // Checked again after the dialog: the section may be gone, or another action may have begun
    // meanwhile.
    if (!yes || !self || busy_) co_return;
    // Going on without a connection would fail at the cloud copy, so the user is told before
    // anything starts. A file that was never synced is deleted without the cloud.
    if (attachment.storageSynced && !store_.cloudConnected()) {
        showSnackBar(this, QStringLiteral("Buluttaki tahlil dosyasını silmek için bulut bağlantısı gerekli."));
        co_return;
    }
    // The store's checks come before the cloud copy goes: a refusal leaves the entry and its file whole.
    held = result();
    found = held ? findAttachment(held->attachments, attachmentId) : nullptr;
    if (!found) co_return;
    if (const auto refusal = veterinaryLabAttachmentRemovalRefusal(store_, *held, *found)) {
        showSnackBar(this, *refusal);
        co_return;
    }
    setBusy(true);
    // The section may be gone by the time the cloud answers: the entry is found through the store alone.
    std::function<std::optional<QString>()> removeEntry = [&store = store_, resultId = resultId_,
                                                           attachmentId]() -> std::optional<QString> {
        // Runs after the cloud has answered, so it uses the captured store and ids and no member
        // of the section.
        for (const auto &live : store.veterinaryLabResults)
            if (live->id == resultId)
                if (const VeterinaryLabAttachment *entry = findAttachment(live->attachments, attachmentId))
                    return removeVeterinaryLabAttachment(store, *live, *entry);
        // Counts as a refusal in deleteStep(): the message is shown and the copy on this device
        // stays.
        return QStringLiteral("Tahlil dosyası bulunamadı.");
    };
    const QString prefix = QStringLiteral("Tahlil dosyası silinemedi: ");
    const std::optional<QString> message = co_await deleteStep<vetfiles::LabKind>(
        store_, *held, attachment, attachment.storageSynced, std::move(removeEntry), prefix, false);
    if (!self) co_return;
    if (message) showSnackBar(this, *message);
    setBusy(false);
}

// ---- Imaging

ImagingAttachmentsSection::ImagingAttachmentsSection(AppStore &store, QString recordId, QWidget *parent)
    : QWidget(parent), store_(store), recordId_(std::move(recordId)) {
    setUp();
}

ImagingAttachmentsSection::ImagingAttachmentsSection(AppStore &store, std::shared_ptr<VeterinaryImagingRecord> draft,
                                                     QWidget *parent)
    : QWidget(parent), store_(store), draft_(std::move(draft)) {
    // With a draft, recordId_ stays empty and record() never looks into the store.
    setUp();
}

void ImagingAttachmentsSection::setUp() {
    setObjectName(QStringLiteral("imagingAttachments"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    connect(&store_, &AppStore::stateChanged, this, [this](const StoreChange &change) {
        if (touches(change, Collection::veterinaryImagingRecords)) redraw();
    });
    connect(&store_, &AppStore::sessionChanged, this, [this] { redraw(); });
    connect(&store_, &AppStore::cloudStatusChanged, this, [this] { redraw(); });
    // Drawn last, once the column exists and the signals are connected.
    redraw();
}

std::shared_ptr<VeterinaryImagingRecord> ImagingAttachmentsSection::record() const {
    // A draft wins over the store's list: the record being edited is not looked for there.
    if (draft_) return draft_;
    for (const auto &record : store_.veterinaryImagingRecords)
        if (record->id == recordId_) return record;
    return nullptr;
}

// A true answer also promises that record() is not null, which add() and remove() rely on when
// they use the record unchecked. An archived record is read-only, and the permission is asked for
// drafts as well.
bool ImagingAttachmentsSection::canManage() const {
    const auto held = record();
    return held && !held->isArchived && store_.hasPermission(UserPermission::appointmentsManage);
}

void ImagingAttachmentsSection::setWorking(std::optional<QString> id) {
    // Holds the id of the one attachment being worked on, or nothing. Setting it redraws, so the
    // row's buttons follow at once.
    workingId_ = std::move(id);
    redraw();
}

void ImagingAttachmentsSection::redraw() {
    const auto held = record();
    const bool manage = canManage();
    std::vector<QWidget *> rows;
    // A missing record counts as zero files, so the loop never reaches `held`. The rows keep the
    // record's own order.
    const std::size_t count = held ? held->attachments.size() : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const VeterinaryImagingAttachment &attachment = held->attachments[i];
        RowState row = rowStateOf<vetfiles::ImagingKind>(store_, *held, attachment, ImagingFiles::exists(attachment));
        // The media type decides here, not the name as for laboratory files: a DICOM file without
        // an extension still gets its badge, and whatever is neither DICOM nor PDF is shown as a
        // picture.
        if (attachment.mimeType == QLatin1String("application/dicom"))
            setBadge(row, QStringLiteral("DCM"));
        else if (attachment.mimeType == QLatin1String("application/pdf"))
            setBadge(row, QStringLiteral("PDF"));
        else
            setBadge(row, pictureBadge(vetfiles::fileExtension(attachment.fileName)));
        // Only this row's buttons are disabled. Presses in the other rows still arrive, and
        // fileOperation() and remove() ignore them while an id is set.
        row.busy = workingId_ && *workingId_ == attachment.id;
        row.canDelete = manage;
        const QString id = attachment.id;
        rows.push_back(
            attachmentRow(row, {[this, id] { preview(id); }, [this, id] { saveAs(id); }, [this, id] { remove(id); }}));
    }
    placeBody(
        column_, body_,
        sectionBody(QStringLiteral("Görüntüleme dosyaları (%1)").arg(count),
                    QStringLiteral("PDF, JPG, PNG, WEBP veya DICOM ekleyebilirsiniz. Dosya başına en fazla 50 MB, "
                                   "kayıt başına en fazla 20 dosya."),
                    addButton(adding_, manage, [this] { add(); }), rows,
                    QStringLiteral("Bu görüntüleme kaydına henüz dosya eklenmedi.")));
}

QCoro::Task<> ImagingAttachmentsSection::add() {
    if (!canManage() || adding_) co_return;
    const auto held = record();
    // Asked before the dialog opens, so that nobody chooses a file for a record that has no room
    // for it.
    if (const std::optional<QString> full = veterinaryImagingAttachmentRoomRefusal(*held)) {
        showSnackBar(this, *full);
        co_return;
    }
    QPointer<ImagingAttachmentsSection> self(this);
    // The record (or draft) and the store outlive the section: the import finishes without it.
    AppStore *storeOf = &store_;
    // Read before the wait, because draft_ cannot be reached after the section is gone.
    const bool draftMode = draft_ != nullptr;
    // Kept apart from workingId_, so files already listed can be opened or saved while another is
    // being added.
    adding_ = true;
    redraw();
    std::optional<VeterinaryImagingAttachment> imported;
    std::optional<QString> message;
    try {
        const QString name = currentUserName(store_);
        const std::optional<QString> userId = currentUserId(store_);
        const VeterinaryImagingRecord copy = *held;
        imported = co_await pickAndImportAttachment<vetfiles::ImagingKind>(this, copy, name, userId);
        if (imported && draftMode && !self) {
            // The editor was left meanwhile and its draft's files discarded: this one goes with them.
            ImagingFiles::deleteLocal(*imported);
            co_return;
        }
        if (imported) {
            // Goes to the record or the draft even when the section is gone, except for the
            // abandoned draft handled above. The answer is shown as it is, with no prefix.
            message = takeImportedImagingAttachment(*storeOf, *held, *imported, draftMode);
            imported.reset();  // taken: kept in the record or deleted with its refusal
        }
    } catch (...) {
        // Rejections of the type or size included.
        message = QStringLiteral("Dosya eklenemedi: ") + describeException(std::current_exception());
        // As `imported` is emptied once the file is taken, a value here means a copy without an
        // entry, and it is deleted.
        if (imported) {
            try {
                ImagingFiles::deleteLocal(*imported);
            } catch (...) {
            }
        }
    }
    if (!self) co_return;
    if (message) showSnackBar(this, *message);
    adding_ = false;
    redraw();
}

QCoro::Task<> ImagingAttachmentsSection::saveAs(QString attachmentId) {
    co_await fileOperation(false, std::move(attachmentId));
}

QCoro::Task<> ImagingAttachmentsSection::preview(QString attachmentId) {
    co_await fileOperation(true, std::move(attachmentId));
}

QCoro::Task<> ImagingAttachmentsSection::fileOperation(bool preview, QString attachmentId) {
    // A single id guards all rows: while one file is previewed, saved or deleted, no second one
    // starts.
    if (workingId_) co_return;
    const auto held = record();
    const VeterinaryImagingAttachment *found = held ? findAttachment(held->attachments, attachmentId) : nullptr;
    if (!found) co_return;
    // Copied before setWorking() and the wait, as the pointer does not survive a change of the
    // list.
    const VeterinaryImagingAttachment attachment = *found;
    QPointer<QWidget> self(this);
    setWorking(attachmentId);
    const std::optional<QString> message =
        co_await fileStep<vetfiles::ImagingKind>(preview, self, store_, *held, attachment);
    if (!self) co_return;
    if (message) showSnackBar(this, *message);
    // Clears the mark and redraws, which also shows a file that was downloaded meanwhile as
    // present on this device.
    setWorking(std::nullopt);
}

QCoro::Task<> ImagingAttachmentsSection::remove(QString attachmentId) {
    if (!canManage() || workingId_) co_return;
    auto held = record();
    // No null check is needed for `held`: canManage() has just found the record.
    const VeterinaryImagingAttachment *found = findAttachment(held->attachments, attachmentId);
    if (!found) co_return;
    const VeterinaryImagingAttachment attachment = *found;
    QPointer<QWidget> self(this);
    const QString text = attachment.fileName + QStringLiteral(" kayıttan silinsin mi?");
    // Named before the wait: temporaries inside a co_await expression are not safe with GCC 12.
    const QString dialog = QStringLiteral("imagingAttachmentDeleteDialog");
    const QString title = QStringLiteral("Görüntüleme dosyasını sil");
    const QString yesText = QStringLiteral("Sil");
    const bool yes = co_await kit::confirm(this, dialog, title, text, yesText);
    // The same conditions as before the dialog may no longer hold, so they are tested again before
    // anything is deleted.
    if (!yes || !self || workingId_) co_return;
    // For a draft the cloud copy is left alone and no connection is needed, even when the file
    // carries the synced flag.
    const bool cloudCopy = attachment.storageSynced && !draft_;
    if (cloudCopy && !store_.cloudConnected()) {
        showSnackBar(this, QStringLiteral("Buluttaki görüntüleme dosyasını silmek için bulut bağlantısı gerekli."));
        co_return;
    }
    // Fetched again because the list may have changed during the dialog; an entry that has
    // vanished ends the action quietly.
    held = record();
    found = held ? findAttachment(held->attachments, attachmentId) : nullptr;
    if (!found) co_return;
    // The store's checks (rights, branch, archive) come before the cloud copy goes: a refusal leaves all whole.
    if (!draft_) {
        // A draft is changed directly and not through the store, so the store's removal checks
        // apply just to saved records.
        if (const auto refusal = veterinaryImagingAttachmentRemovalRefusal(store_, *held, *found)) {
            showSnackBar(this, *refusal);
            co_return;
        }
    }
    setWorking(attachmentId);
    // The section may be gone by the time the cloud answers: the entry is found through the store or the draft alone.
    std::function<std::optional<QString>()> removeEntry = [&store = store_, recordId = recordId_, draft = draft_,
                                                           attachmentId]() -> std::optional<QString> {
        // The lambda shares ownership of the draft, which stays alive until the deletion has
        // finished even if its editor is closed.
        if (draft) {
            std::erase_if(draft->attachments, [&attachmentId](const auto &a) { return a.id == attachmentId; });
            draft->updatedAt = LocalDateTime::now();
            // No refusal is possible for a draft, so deleteStep() goes straight on to the copy on
            // this device.
            return std::nullopt;
        }
        for (const auto &live : store.veterinaryImagingRecords)
            if (live->id == recordId)
                if (const VeterinaryImagingAttachment *entry = findAttachment(live->attachments, attachmentId))
                    return removeVeterinaryImagingAttachment(store, *live, *entry);
        return QStringLiteral("Görüntüleme dosyası bulunamadı.");
    };
    const QString prefix = QStringLiteral("Dosya silinemedi: ");
    const std::optional<QString> message = co_await deleteStep<vetfiles::ImagingKind>(
        store_, *held, attachment, cloudCopy, std::move(removeEntry), prefix, true);
    // The deletion itself is complete without the section; only the message and the working mark
    // need it.
    if (!self) co_return;
    if (message) showSnackBar(this, *message);
    setWorking(std::nullopt);
}
