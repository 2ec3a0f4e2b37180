/*
 * Shows one customer's card in a dialog with seven tabs, and stores what the user edits there. The
 * info, pets and prices tabs are built once and their inputs serve as drafts; the header and the
 * summary, photos, history and membership tabs are rebuilt from the store when it changes or the
 * width crosses a threshold. save() checks the drafts, then writes details and prices in one
 * batch, comparing with the customer as it stood at opening. Photos and notes go to the store at
 * once, without save(). The dialog function at the end hosts the card and turns its close and
 * saved callbacks into the dialog's result.
 */
#include "modules/customers/customer_profile_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/rules/customer_figures.h"
#include "core/rules/formatters.h"
#include "core/rules/number_input.h"
#include "core/rules/ticket_rules.h"
#include "core/store/app_store.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_loyalty.h"
#include "kit/alert_dialogs.h"
#include "kit/dialog_barrier.h"
#include "kit/file_dialogs.h"
#include "kit/flow_layout.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/picker_list.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/customers/customer_photo_file.h"
#include "modules/customers/customer_widgets.h"
#include "modules/customers/veterinary_profiles_section.h"
#include "shared/appointment_status_flow.h"
#include "shared/area_registry.h"
#include "shared/compact_date_picker.h"
#include "shared/customer_avatar.h"
#include "shared/customer_badges.h"
#include "shared/edit_conflicts.h"
#include "shared/loyalty_movement_row.h"

using kit::textLabel;

namespace {

// save() both shows this in the banner and returns it, so one constant keeps the two texts the
// same.
const QString kNameAndPhoneRequired = QStringLiteral("Ad soyad ve telefon zorunludur.");
// Without the tickets area's dialog, ticket entries show the ticket without opening it.

struct SectorField {
    // Serves two purposes: the key of the text in the customer's sectorData and the object name of
    // its input. Renaming it would detach the texts already stored under the old key.
    const char *key;
    // Stands above the input and is also the name given for the field when another desk has
    // changed it.
    QString label;
    // Height of the input in text lines, handed to growingText().
    int lines;
};
// buildPets() makes an input for each entry and askToReplaceOtherDesk() takes its field names from
// the same list, so an entry added here gets its input, its place in save() and its name in the
// conflict question together.
const std::vector<SectorField> &veterinarySectorFields() {
    // Built on the first call and kept for the program's life, which is what makes the returned
    // reference valid for callers to hold.
    static const std::vector<SectorField> fields = {
        {"clinicPreferences", QStringLiteral("Klinik / ziyaret tercihleri"), 3},
        {"ownerInstructions", QStringLiteral("Hayvan sahibi / bakım notları"), 3},
    };
    return fields;
}

// The card's names of the customer's fields; empty for one it does not show.
QString customerFieldLabel(const QString &key) {
    // The keys are the field names that the store reports in opened_.conflicts, so they have to
    // match the store's spelling exactly. The sector texts are named from veterinarySectorFields()
    // instead.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("name"), QStringLiteral("Ad soyad")},
        {QStringLiteral("phone"), QStringLiteral("Telefon")},
        {QStringLiteral("email"), QStringLiteral("E-posta")},
        {QStringLiteral("birthDate"), QStringLiteral("Doğum tarihi")},
        {QStringLiteral("address"), QStringLiteral("Adres")},
        {QStringLiteral("group"), QStringLiteral("Müşteri grubu")},
        {QStringLiteral("source"), QStringLiteral("Müşteri kaynağı")},
        {QStringLiteral("preferredStaffId"), QStringLiteral("Tercih edilen personel")},
        {QStringLiteral("tags"), QStringLiteral("Etiketler")},
        {QStringLiteral("marketingConsent"), QStringLiteral("Kampanya iletişimi izni")},
        {QStringLiteral("whatsAppConsent"), QStringLiteral("WhatsApp iletişim izni")},
        {QStringLiteral("reminderEnabled"), QStringLiteral("Randevu hatırlatması açık")},
        {QStringLiteral("allergies"), QStringLiteral("Alerji / hassasiyet bilgisi")},
        {QStringLiteral("preferences"), QStringLiteral("Tercihler")},
        {QStringLiteral("notes"), QStringLiteral("Genel müşteri notu")},
    };
    // QHash::value() gives an empty string for an unknown key and, unlike operator[], adds nothing
    // to the table.
    return labels.value(key);
}

// Walks the key and value pairs in order and takes the first match. A key the customer lacks gives
// an empty string, so its input starts blank.
QString sectorValue(const Customer &customer, const QString &key) {
    for (const auto &[k, v] : customer.sectorData)
        if (k == key) return v;
    return {};
}

// Comes back without a parent; the layout the caller adds it to gives it one, and with that its
// owner.
QWidget *sectionTitle(const QString &title, const QString &subtitle) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(textLabel(title, 18, QFont::Bold, theme::onSurface, "sectionTitle"));
    layout->addWidget(kit::paragraph(subtitle, 13, theme::mutedText));
    return box;
}

// A figure of the header; `partial` says under it that it counts only the records this login receives.
QWidget *headerMetric(const QString &label, const QString &value, const char *objectName, bool partial = false) {
    // buildHeader() uses this box in the wide form and buildSummary() in the narrow one, with the
    // same object names, so a figure is found by name whichever place it stands in.
    auto *box = new QWidget;
    box->setObjectName(QLatin1String(objectName));
    box->setMinimumWidth(100);
    theme::styleFrame(box, theme::withAlpha(theme::primary, 0.05), theme::outlineVariant, 8);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(1);
    layout->addWidget(textLabel(label, 11, QFont::Normal, theme::mutedText));
    layout->addWidget(textLabel(value, 14, QFont::Bold, theme::onSurface, "metricValue"));
    // The short wording fits under the figure, and the full note waits in the tooltip of the whole
    // box.
    if (partial) {
        layout->addWidget(
            textLabel(customerui::kPartialFiguresShort, 10.5, QFont::Normal, theme::hintText, "metricScope"));
        box->setToolTip(customerui::kPartialFiguresNote);
    }
    return box;
}

// The height is fixed from the line count and does not follow the text; a longer text scrolls
// inside. With a line spacing of 16, three lines give 3 * 16 + 28 = 76 pixels, and a count below
// one is taken as one.
QPlainTextEdit *growingText(const QString &text, int lines, const char *objectName) {
    auto *field = new QPlainTextEdit(text);
    field->setObjectName(QLatin1String(objectName));
    // A plain text edit takes Tab as a character by default; this lets the key move on to the next
    // input, as it does in the single-line fields.
    field->setTabChangesFocus(true);
    const int line = field->fontMetrics().lineSpacing();
    field->setFixedHeight(std::max(1, lines) * line + 28);
    return field;
}

// Returns the checkbox for reading later and hands the line that holds it back through `row`,
// which must not be null. The caller has to place that line in a layout: the checkbox is its child
// and shows up with it.
QCheckBox *switchRow(const QString &title, const QString &subtitle, bool on, const char *objectName, QWidget **row) {
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 4);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(textLabel(title, 14, QFont::Medium));
    texts->addWidget(kit::paragraph(subtitle, 12, theme::mutedText));
    layout->addLayout(texts, 1);
    auto *check = new QCheckBox;
    check->setObjectName(QLatin1String(objectName));
    check->setChecked(on);
    layout->addWidget(check, 0, Qt::AlignVCenter);
    *row = box;
    return check;
}

// An icon beside a small label and a bold value. The value label always has the same object name,
// so cards are told apart by the name given to the card itself.
QWidget *summaryCard(const QIcon &icon, const QString &label, const QString &value, const char *objectName) {
    auto *card = kit::cardBox(objectName);
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    layout->addWidget(kit::iconLabel(icon, 22), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(label, 12, QFont::Normal, theme::mutedText));
    auto *valueLabel = kit::paragraph(value, 14, theme::onSurface, QFont::Bold);
    valueLabel->setObjectName(QStringLiteral("summaryValue"));
    // Caps the value at two text lines plus 4 pixels, so a long staff name cannot make one card
    // push its whole grid line taller. With a line spacing of 17 the cap is 38.
    valueLabel->setMaximumHeight(2 * valueLabel->fontMetrics().lineSpacing() + 4);
    texts->addWidget(valueLabel);
    layout->addLayout(texts, 1);
    return card;
}

// The message card for an empty list; the notes, photos, history and prices sections use it in
// place of their rows.
QWidget *centredCard(const QString &text, const char *objectName) {
    auto *card = kit::cardBox(objectName);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 24, 16, 24);
    auto *label = textLabel(text, 14, QFont::Normal, theme::mutedText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return card;
}

// A record may still name a member the store no longer finds. The fallback text keeps such a row
// readable where a null record would otherwise be dereferenced.
QString staffName(const StoreFace &store, const QString &id) {
    const auto member = staffByIdOrNull(store, id);
    return member ? member->name : QStringLiteral("Bilinmeyen personel");
}

// The same fallback as staffName(), for an appointment whose service cannot be found.
QString serviceName(const StoreFace &store, const QString &id) {
    const auto service = serviceByIdOrNull(store, id);
    return service ? service->name : QStringLiteral("Bilinmeyen hizmet");
}

// A photo tile: the picture cropped to cover it, the caption on a dark band at its foot.
class PhotoTile : public QWidget {
public:
    // Decodes the picture once here, so that repainting has no file format to read. The caption is
    // made from the photo's category and date.
    PhotoTile(const ClientPhoto &photo, QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("photoTile"));
        // Set in the constructor because buildPhotos() places the remove button from width() right
        // after creating the tile, before any layout has run.
        setFixedSize(240, 210);
        // Bytes that cannot be decoded leave the pixmap null, and paintEvent() then draws an icon
        // in its place.
        picture_.loadFromData(photo.bytes);
        caption_ = clientPhotoCategoryLabel(photo.category) + QStringLiteral(" · ") + formatDate(photo.createdAt);
    }
    QString caption() const { return caption_; }

protected:
    // Paints from back to front: background, picture, dark band, caption. The caption has to come
    // last, as the band would cover it.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        // Set before anything is filled, so the background, the picture and the band all take the
        // rounded corners.
        painter.setClipPath(clip);
        painter.fillRect(rect(), theme::surfaceHighest);
        if (!picture_.isNull()) {
            // Scales until both sides are covered and keeps the proportions, so one side may stick
            // out. A 480 x 640 picture becomes 240 x 320 on the 240 x 210 tile; the offset (210 -
            // 320) / 2 = -55 then cuts the same amount from top and bottom.
            const QPixmap scaled = picture_.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            painter.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
        } else {
            // Centres the 40 pixel icon in the part above the caption band: on a 210 high tile it
            // starts at 105 - 36 = 69, so its middle lies at 89, while the free 176 pixels have
            // theirs at 88.
            painter.drawPixmap(width() / 2 - 20, height() / 2 - 36,
                               appIconPixmap(AppIcon::category, theme::hintText, 40));
        }
        const QRect band(0, height() - 34, width(), 34);
        painter.fillRect(band, theme::withAlpha(Qt::black, 0.62));
        painter.setPen(theme::onPrimary);
        painter.setFont(theme::font(12, QFont::Bold));
        // The text rectangle loses 10 pixels on either side, and the eliding width of band.width()
        // - 20 has to match it; on the 240 pixel tile the caption gets 220.
        painter.drawText(band.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(caption_, Qt::ElideRight, band.width() - 20));
    }

private:
    // Null when the stored bytes could not be decoded.
    QPixmap picture_;
    QString caption_;
};

// An open debt left from an earlier visit: its ticket line with the remaining debt beside it (under it when
// narrow), the account figures in a wrapping row and the way to the ticket. A click anywhere on it opens the ticket.
class DebtCard : public QWidget {
public:
    static constexpr int kWideBlock = 520;   // from this the remaining debt stands at the right
    static constexpr int kWideAction = 560;  // from this the open button stands beside its text
    // The card's side padding and its borders (the thick accent bar on the left).
    static constexpr int kSides = 16 + 14 + 5 + 1;

    // Copies what it shows out of the ticket into labels and does not follow later changes;
    // buildHistory() makes new cards instead. An empty `open` leaves out both the button and the
    // click on the card, so the card then just informs.
    DebtCard(const SalesTicket &ticket, std::function<void()> open) {
        setObjectName(QStringLiteral("debtCard"));
        setProperty("ticketId", ticket.id);
        // A subclass of QWidget does not paint a style sheet background without this attribute,
        // and the fill and accent bar would be missing.
        setAttribute(Qt::WA_StyledBackground);
        // The #debtCard selector keeps the border on the card itself; a bare rule would pass it on
        // to the child widgets as well.
        setStyleSheet(QStringLiteral("QWidget#debtCard { background: %1; border: 1px solid %2;"
                                     " border-left: 5px solid %3; border-radius: 10px; }")
                          .arg(theme::rgba(theme::warningTone.fill), theme::rgba(theme::warningTone.border),
                               theme::rgba(theme::note)));
        auto *column = new QVBoxLayout(this);
        // Padding and border width are added up on each side: 21 on the left and 15 on the right.
        // Together they make the 36 of kSides, so a change here needs the same change there or
        // arrange() measures the wrong width.
        column->setContentsMargins(16 + 5, 12 + 1, 14 + 1, 12 + 1);
        column->setSpacing(0);

        // Column 0 holds the icon and column 1 the texts. The remaining debt goes to column 2 or
        // to a second line below, as arrange() decides.
        top_ = new QGridLayout;
        top_->setHorizontalSpacing(12);
        top_->setVerticalSpacing(10);
        auto *iconBox = new kit::PaintedBox(theme::withAlpha(theme::warningTone.text, 0.12),
                                            theme::withAlpha(theme::warningTone.text, 0.25), 1, "debtIconBox", 8);
        iconBox->setFixedSize(38, 38);
        auto *iconLayout = new QVBoxLayout(iconBox);
        iconLayout->setContentsMargins(8, 8, 8, 8);
        iconLayout->addWidget(kit::iconLabel(lineIcon(LineIcon::history, theme::warningTone.text), 20));
        top_->addWidget(iconBox, 0, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(textLabel(QStringLiteral("ÖNCEKİ AÇIK BORÇ"), 13, QFont::Black, theme::warningTone.text));
        auto *line = new QHBoxLayout;
        line->setSpacing(0);
        line->addWidget(textLabel(formatDateTime(ticket.createdAt) + QStringLiteral(" • "), 13, QFont::Normal));
        line->addWidget(textLabel(ticket.id, 13, QFont::Bold, theme::onSurface, "debtTicketId"));
        line->addStretch(1);
        texts->addLayout(line);
        std::optional<LocalDateTime> lastPayment;
        double collected = 0;
        for (const auto &payment : ticket.payments) {
            collected += payment.amount;
            // Keeps the latest paidAt whatever the order of the list, so payments need not be
            // sorted by date.
            if (!lastPayment || *lastPayment < payment.paidAt) lastPayment = payment.paidAt;
        }
        if (lastPayment)
            texts->addWidget(textLabel(QStringLiteral("Son ödeme: ") + formatDateTime(*lastPayment), 12, QFont::Normal,
                                       theme::mutedText));
        top_->addLayout(texts, 0, 1);
        // The texts take the spare width, which pushes the remaining debt to the right edge in the
        // wide form.
        top_->setColumnStretch(1, 1);
        // Created here without a place in the grid; arrange() puts it in one at the end of the
        // constructor, and that also gives it its parent.
        remaining_ = new QWidget;
        remaining_->setObjectName(QStringLiteral("debtRemainingBox"));
        remainingLayout_ = new QVBoxLayout(remaining_);
        remainingLayout_->setContentsMargins(0, 0, 0, 0);
        remainingLayout_->setSpacing(0);
        remainingTitle_ = textLabel(QStringLiteral("KALAN BORÇ"), 11, QFont::Bold, theme::mutedText);
        remainingValue_ = textLabel(money(ticket.balance()), 20, QFont::Black, theme::error, "debtRemaining");
        remainingLayout_->addWidget(remainingTitle_);
        remainingLayout_->addWidget(remainingValue_);
        column->addLayout(top_);

        column->addSpacing(12);
        auto *chips = new QWidget;
        chips->setObjectName(QStringLiteral("debtChips"));
        // Chips that do not fit beside each other go on to the next line, so this row needs no
        // width threshold of its own.
        auto *flow = new FlowLayout(9, 8, false, chips);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->addWidget(accountChip(QStringLiteral("Adisyon toplamı"), money(ticket.total()), false));
        flow->addWidget(accountChip(QStringLiteral("Tahsil edilen"), money(collected), false));
        flow->addWidget(accountChip(QStringLiteral("Kalan borç"), money(ticket.balance()), true));
        column->addWidget(chips);

        column->addSpacing(10);
        action_ = new QGridLayout;
        action_->setHorizontalSpacing(12);
        action_->setVerticalSpacing(10);
        actionText_ = kit::paragraph(
            QStringLiteral("Yeni ziyaret bu adisyona eklenmez. Ayrıntı ve ödeme geçmişi için kartı açın."), 13,
            theme::onSurface, QFont::DemiBold);
        action_->addWidget(actionText_, 0, 0);
        action_->setColumnStretch(0, 1);
        // open_ stays null without an action, which is why arrange() tests it before moving the
        // button.
        if (open) {
            open_ = kit::button(QStringLiteral("Adisyon detayını aç"), "openDebtTicket", ButtonKind::outlined,
                                kit::EnterPress::never, lineIcon(LineIcon::openInNew, theme::primary));
            // The button and the card's own tap both get a copy of `open`, so neither depends on
            // the caller's function object.
            QObject::connect(open_, &QPushButton::clicked, this, open);
            kit::onTap(this, open);
        }
        column->addLayout(action_);
        // Must come last, once both grids sit in the card and the button exists. A width of 0
        // gives -36 after the sides, below both thresholds, so everything starts in its narrow
        // place and the first resize event corrects it.
        arrange(0);
    }

    bool remainingAtRight() const { return wideBlock_; }
    bool buttonBesideText() const { return wideAction_; }

protected:
    // Runs on each change of width, but arrange() leaves at once unless a threshold was crossed,
    // so dragging the window edge does not keep moving widgets about.
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        arrange(width());
    }

private:
    // `highlight` colours the frame and fill with the error colour; buildup of the chip is
    // otherwise the same, so the remaining debt lines up with its neighbours.
    static QWidget *accountChip(const QString &label, const QString &value, bool highlight) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("accountChip"));
        box->setMinimumWidth(130);
        theme::styleFrame(box, highlight ? theme::withAlpha(theme::error, 0.06) : theme::surfaceHighest,
                          highlight ? theme::error : theme::divider, 8);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(10, 6, 10, 6);
        layout->setSpacing(1);
        layout->addWidget(textLabel(label, 11, QFont::Normal, theme::mutedText));
        layout->addWidget(textLabel(value, 14, QFont::Black));
        return box;
    }

    // Places the remaining debt and the open button for the card's width; both start in their narrow places.
    void arrange(int cardWidth) {
        // Thresholds count the width inside padding and borders. A card of 600 leaves 564, so both
        // parts stand at the right; 570 leaves 534, so the debt moves right but the button stays
        // below; 550 leaves 514 and both stay below.
        const int block = cardWidth - kSides;
        const bool wideBlock = block >= kWideBlock;
        const bool wideAction = block >= kWideAction;
        // Both flags start out false, which is also the outcome for a narrow card. Without placed_
        // the first call would look like no change and return, and the debt and the button would
        // never enter their grids.
        if (placed_ && wideBlock == wideBlock_ && wideAction == wideAction_) return;
        placed_ = true;
        wideBlock_ = wideBlock;
        wideAction_ = wideAction;
        // Takes the widget out of its old cell first, as a widget must not sit in two cells of a
        // grid. On the first call it is in no cell yet, and removing it does nothing.
        top_->removeWidget(remaining_);
        if (wideBlock)
            top_->addWidget(remaining_, 0, 2, Qt::AlignTop);
        else
            top_->addWidget(remaining_, 1, 0, 1, 3);
        // Applied twice below: to the text inside each label and to the label's place in its
        // column. Either one alone could leave the title and the amount on different edges when
        // their widths differ.
        const Qt::Alignment side = wideBlock ? Qt::AlignRight : Qt::AlignLeft;
        remainingTitle_->setAlignment(side);
        remainingValue_->setAlignment(side);
        remainingLayout_->setAlignment(remainingTitle_, side);
        remainingLayout_->setAlignment(remainingValue_, side);
        if (open_) {
            action_->removeWidget(open_);
            if (wideAction)
                action_->addWidget(open_, 0, 1, Qt::AlignVCenter);
            else
                action_->addWidget(open_, 1, 0);
        }
    }

    QGridLayout *top_ = nullptr;
    // Moves between two cells of top_; its labels change alignment along with it.
    QWidget *remaining_ = nullptr;
    QVBoxLayout *remainingLayout_ = nullptr;
    QLabel *remainingTitle_ = nullptr;
    QLabel *remainingValue_ = nullptr;
    QGridLayout *action_ = nullptr;
    QLabel *actionText_ = nullptr;
    // Null when the card was made without an action.
    QPushButton *open_ = nullptr;
    // Becomes true with the first placement; see the early return in arrange().
    bool placed_ = false;
    bool wideBlock_ = false;
    bool wideAction_ = false;
};

}  // namespace

// Shared by all cards. When set, pickPhoto() takes the picture's bytes from it and opens no file
// dialog; an empty result means that no photo was chosen.
std::function<std::optional<QByteArray>(QWidget *)> CustomerProfileCard::imagePicker;

// The customer must not be null, because opened_ copies the record while the members are
// initialised. That copy reads customer_, not the parameter already moved from, so customer_ has
// to stay declared ahead of opened_. The body then builds the fixed parts and draft tabs, fills
// the live parts once, and subscribes to the store last.
CustomerProfileCard::CustomerProfileCard(AppStore &store, AreaRegistry &areas, std::shared_ptr<Customer> customer,
                                         bool canEdit, std::shared_ptr<Appointment> currentAppointment, QWidget *parent)
    : QWidget(parent),
      store_(store),
      areas_(areas),
      customer_(std::move(customer)),
      opened_{*customer_, {}, {}},
      canEdit_(canEdit),
      currentAppointment_(std::move(currentAppointment)) {
    setObjectName(QStringLiteral("customerProfileCard"));
    setAttribute(Qt::WA_StyledBackground);
    theme::styleFrame(this, theme::surface, {}, 14);
    const Customer &c = *customer_;
    // These three values have drafts of their own beside their inputs: the source, staff and birth
    // date controls write here when the user makes a choice, and save() reads these members
    // instead of the controls.
    source_ = c.source;
    preferredStaffId_ = c.preferredStaffId;
    birthDate_ = c.birthDate;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A place that holds nothing but the header, so rebuildLive() can swap it without disturbing
    // the tab bar and the pages below.
    headerSlot_ = new QVBoxLayout;
    column->addLayout(headerSlot_);
    column->addWidget(kit::divider());
    // The order of the tabs is the order of the Tab enumeration and of the pages in stack_. A tab
    // added or moved here needs the same change in both.
    tabBar_ = kit::underlineTabBar("customerTabs");
    tabBar_->addTab(appIcon(AppIcon::dashboard, theme::primary), QStringLiteral("Özet"));
    tabBar_->addTab(appIcon(AppIcon::badge, theme::primary), QStringLiteral("Bilgiler"));
    // A single & in a tab text marks a keyboard shortcut; doubling it draws the sign itself.
    tabBar_->addTab(appIcon(AppIcon::paw, theme::primary), QStringLiteral("Hayvanlar && notlar"));
    tabBar_->addTab(appIcon(AppIcon::category, theme::primary), QStringLiteral("Fotoğraflar"));
    tabBar_->addTab(lineIcon(LineIcon::eventRepeat, theme::primary), QStringLiteral("Geçmiş"));
    tabBar_->addTab(lineIcon(LineIcon::premium, theme::primary), QStringLiteral("Üyelik && sadakat"));
    tabBar_->addTab(appIcon(AppIcon::loyalty, theme::primary), QStringLiteral("Özel fiyatlar"));
    // Kept in place when hidden, so the tabs keep their indexes.
    tabBar_->setTabVisible(membershipTab, store_.hasPermission(UserPermission::engagementView));
    auto *tabLine = new QHBoxLayout;
    tabLine->setContentsMargins(12, 0, 12, 0);
    tabLine->addWidget(tabBar_, 1);
    column->addLayout(tabLine);
    column->addWidget(kit::divider());
    stack_ = new QStackedWidget;
    summaryScroll_ = tabScroll("summaryTab");
    photosScroll_ = tabScroll("photosTab");
    historyScroll_ = tabScroll("historyTab");
    membershipScroll_ = tabScroll("membershipTab");
    auto *info = tabScroll("infoTab");
    auto *pets = tabScroll("petsTab");
    auto *prices = tabScroll("pricesTab");
    // Pages go in by tab order, not in the order they were created: summary 0, info 1, pets 2,
    // photos 3, history 4, membership 5, prices 6. The tab bar's index is handed straight to the
    // stack, so a different order would open the wrong page.
    for (QScrollArea *scroll : {summaryScroll_, info, pets, photosScroll_, historyScroll_, membershipScroll_, prices})
        stack_->addWidget(scroll);
    // The drafts first: the summary reads the preferred staff draft.
    placeInScroll(info, buildInfo());
    placeInScroll(pets, buildPets());
    // Has to follow buildInfo(), since the price rows show the tariff of the group chosen in
    // group_ and listen to that box.
    placeInScroll(prices, buildPrices());
    column->addWidget(stack_, 1);
    // The one link between tabs and pages; selectTab() relies on it too and moves just the tab
    // bar.
    connect(tabBar_, &QTabBar::currentChanged, stack_, &QStackedWidget::setCurrentIndex);
    // Sits between the pages and the footer, so a refusal stays in view whichever tab is open.
    errorBanner_ = textLabel(QString(), 13, QFont::Bold, theme::onPrimary, "profileError");
    errorBanner_->setWordWrap(true);
    errorBanner_->setStyleSheet(
        QStringLiteral("QLabel#profileError { background: %1; padding: 8px 18px; }").arg(theme::rgba(theme::error)));
    errorBanner_->hide();
    column->addWidget(errorBanner_);
    column->addWidget(kit::divider());
    column->addWidget(buildFooter());
    // Comes after the footer, whose updated label it fills in. The card has no final size yet at
    // this point; resizeEvent() asks for another rebuild if the width turns out to belong to the
    // other form.
    rebuildLive();

    // Changes in other collections are passed over. The rebuild touches the live parts alone, so a
    // change made elsewhere does not wipe what the user is typing. With the card as context
    // object, the connection ends when the card is destroyed.
    connect(&store_, &StoreFace::stateChanged, this, [this](const StoreChange &change) {
        if (change.touches(Collection::customers) || change.touches(Collection::appointments) ||
            change.touches(Collection::salesTickets) || change.touches(Collection::staff) ||
            change.touches(Collection::services) || change.touches(Collection::membershipPlans) ||
            change.touches(Collection::loyaltyTransactions) || change.settings)
            scheduleRebuild();
    });
}

QScrollArea *CustomerProfileCard::tabScroll(const char *objectName) { return kit::plainScroll(objectName); }

// Used for the first filling as well as for each rebuild. takeWidget() hands the old content back
// to the caller, so it would leak without the deleteLater(); setWidget() then makes the scroll
// area the owner of the new one.
void CustomerProfileCard::placeInScroll(QScrollArea *scroll, QWidget *content) {
    content->setContentsMargins(keyboardScrollPadding(this));
    if (QWidget *old = scroll->takeWidget()) old->deleteLater();
    scroll->setWidget(content);
}

// The enumeration value is the tab's index, and the stack follows through the currentChanged
// connection.
void CustomerProfileCard::selectTab(Tab tab) { tabBar_->setCurrentIndex(int(tab)); }

// isVisible() is also false while a parent is hidden, so a card not yet on screen reports no error
// even if the banner has a text.
QString CustomerProfileCard::errorText() const { return errorBanner_->isVisible() ? errorBanner_->text() : QString(); }

std::optional<QString> CustomerProfileCard::preferredStaffDraft() const { return preferredStaffId_; }

// Gathers several requests into one rebuild. The zero timer fires once control is back in the
// event loop, so widgets are not replaced in the middle of a click, a resize or a store signal.
// With the card as its context, the timer is dropped if the card goes first.
void CustomerProfileCard::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] { rebuildLive(); });
}

void CustomerProfileCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Compares the current form with the one last built, so resizing within the same form costs
    // nothing. The boolean is turned into a number because builtWide_ is kept as one.
    if (int(width() >= kWideHeader) != builtWide_) scheduleRebuild();
}

// Builds the header and the live tabs afresh from the customer and the store. The info, pets and
// prices tabs must stay out of here: their inputs hold unsaved text.
void CustomerProfileCard::rebuildLive() {
    // Cleared before building, so that a change arriving from now on can ask for a further
    // rebuild.
    rebuildPending_ = false;
    // Notes the form that the builders below are about to use; resizeEvent() compares against it.
    builtWide_ = width() >= kWideHeader;
    // deleteLater() keeps the old header alive until the event loop runs again. Hiding it first
    // keeps the two headers from showing above each other in the meantime.
    if (header_) {
        header_->hide();
        header_->deleteLater();
    }
    header_ = buildHeader();
    headerSlot_->addWidget(header_);
    placeInScroll(summaryScroll_, buildSummary());
    placeInScroll(photosScroll_, buildPhotos());
    placeInScroll(historyScroll_, buildHistory());
    // Without this permission the tab is hidden, and its page stays empty.
    if (store_.hasPermission(UserPermission::engagementView)) placeInScroll(membershipScroll_, buildMembership());
    if (updatedLabel_)
        updatedLabel_->setText(QStringLiteral("Son güncelleme: ") + formatDateTime(customer_->updatedAt));
}

void CustomerProfileCard::showError(const std::optional<QString> &text) { kit::showRefusal(errorBanner_, text); }

// Made anew on each rebuild. From kWideHeader on it carries the four figures; below that
// buildSummary() shows them, so they appear in one of the two places and not in both.
QWidget *CustomerProfileCard::buildHeader() {
    const Customer &c = *customer_;
    // Counted from the appointments and tickets the store holds now, not read from the customer
    // record, so the figures change with those lists.
    const CustomerFigures figures = customerFigures(c.id, store_.appointments, store_.salesTickets);
    const bool wide = width() >= kWideHeader;
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("profileHeader"));
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(18, 14, 12, 12);
    layout->setSpacing(10);
    auto *main = new QHBoxLayout;
    main->setSpacing(14);
    main->addWidget(new CustomerAvatar(c, width() >= 620 ? 62 : 50, 2), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(10);
    nameLine->addWidget(textLabel(c.name, 22, QFont::Bold, theme::onSurface, "profileName"));
    auto *badges = new CustomerBadges(store_, c, false, 5);
    nameLine->addWidget(badges, 1);
    texts->addLayout(nameLine);
    texts->addWidget(
        textLabel(c.phone + QStringLiteral(" · ") + c.source, 13, QFont::Normal, theme::mutedText, "profileContact"));
    main->addLayout(texts, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("profileClose"));
    close->setIcon(appIcon(AppIcon::close, theme::mutedText));
    close->setIconSize(QSize(22, 22));
    close->setToolTip(QStringLiteral("Kapat"));
    close->setAutoRaise(true);
    // onClose is set from outside after construction, so the button has to allow for its absence.
    connect(close, &QToolButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    main->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(main);
    if (wide) {
        const customerui::BalanceFigure balance = customerui::balanceFigure(figures.balance);
        // True when this login does not receive all the records behind the figures. The note goes
        // under the spending and the balance; visits and missed appointments are shown without it.
        const bool partial = !customerFiguresCoverTheBusiness(store_);
        auto *metrics = new QHBoxLayout;
        metrics->setSpacing(8);
        metrics->addWidget(headerMetric(QStringLiteral("Ziyaret"), QString::number(figures.visits), "metricVisits"));
        metrics->addWidget(
            headerMetric(QStringLiteral("Toplam harcama"), money(figures.lifetimeValue), "metricSpending", partial));
        metrics->addWidget(headerMetric(QStringLiteral("Gelmedi"), QString::number(figures.noShows), "metricNoShows"));
        metrics->addWidget(headerMetric(balance.label, balance.value, "metricBalance", partial));
        metrics->addStretch(1);
        layout->addLayout(metrics);
    }
    return header;
}

// From the top: the figures if the header has no room for them, the appointment the card was
// opened from, up to three staff alerts, the summary cards and the list of notes.
QWidget *CustomerProfileCard::buildSummary() {
    const Customer &c = *customer_;
    const CustomerFigures figures = customerFigures(c.id, store_.appointments, store_.salesTickets);
    const customerui::BalanceFigure balance = customerui::balanceFigure(figures.balance);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("summaryContent"));
    auto *column = new QVBoxLayout(content);
    column->setSpacing(0);
    // The exact opposite of the test in buildHeader(). Both have to use the same threshold, or the
    // figures would show twice or not at all.
    if (width() < kWideHeader) {
        auto *metrics = new QWidget;
        auto *flow = new FlowLayout(8, 8, false, metrics);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->addWidget(headerMetric(QStringLiteral("Ziyaret"), QString::number(figures.visits), "metricVisits"));
        const bool partial = !customerFiguresCoverTheBusiness(store_);
        flow->addWidget(
            headerMetric(QStringLiteral("Toplam harcama"), money(figures.lifetimeValue), "metricSpending", partial));
        flow->addWidget(headerMetric(QStringLiteral("Gelmedi"), QString::number(figures.noShows), "metricNoShows"));
        flow->addWidget(headerMetric(balance.label, balance.value, "metricBalance", partial));
        column->addWidget(metrics);
        column->addSpacing(14);
    }
    // Set when the caller opened the card from an appointment; otherwise the section is left out.
    if (currentAppointment_) {
        const Appointment &a = *currentAppointment_;
        auto *card = kit::toneBox("currentAppointment", theme::infoTone.fill, theme::infoTone.border, 10);
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(14, 12, 14, 12);
        cardLayout->setSpacing(8);
        auto *top = new QHBoxLayout;
        top->addWidget(kit::iconLabel(lineIcon(LineIcon::event, theme::infoTone.text), 20));
        top->addWidget(textLabel(QStringLiteral("Açılan randevu"), 15, QFont::Bold, theme::infoTone.text), 1);
        top->addWidget(textLabel(appointmentStatusLabel(a.status), 13, QFont::Bold,
                                 theme::appointmentStatusColour(a.status), "currentAppointmentStatus"));
        cardLayout->addLayout(top);
        auto *facts = new QWidget;
        auto *flow = new FlowLayout(18, 6, false, facts);
        flow->setContentsMargins(0, 0, 0, 0);
        // Times add up in microseconds. The cast to 64 bits comes before the multiplication
        // because 45 minutes already make 2,700,000,000, more than a 32 bit int can hold.
        const LocalDateTime end = a.startAt.addMicros(std::int64_t(a.durationMinutes) * 60'000'000);
        flow->addWidget(textLabel(formatDate(a.startAt) + QStringLiteral(" · ") + formatTime(a.startAt) +
                                      QStringLiteral("–") + formatTime(end),
                                  13, QFont::Normal, theme::onSurface, "currentAppointmentTime"));
        flow->addWidget(textLabel(serviceName(store_, a.serviceId), 13, QFont::Bold));
        flow->addWidget(textLabel(QStringLiteral("Personel: ") + staffName(store_, a.staffId), 13));
        cardLayout->addWidget(facts);
        auto *noteLine = new QHBoxLayout;
        noteLine->addWidget(kit::iconLabel(lineIcon(LineIcon::note, theme::mutedText), 16), 0, Qt::AlignTop);
        noteLine->addWidget(
            kit::paragraph(
                a.notes.isEmpty() ? QStringLiteral("Bu randevu için özel istek veya not girilmemiş.") : a.notes, 13,
                theme::onSurface, a.notes.isEmpty() ? QFont::Normal : QFont::DemiBold),
            1);
        cardLayout->addLayout(noteLine);
        column->addWidget(card);
        column->addSpacing(14);
    }
    QStringList alerts;
    // Takes the first three alerts in the order of the notes. Further ones are not lost: the list
    // at the foot of the tab shows them with a chip.
    for (const auto &note : c.timelineNotes)
        if (note.isStaffAlert && alerts.size() < 3) alerts << QStringLiteral("• ") + note.text;
    if (!alerts.isEmpty()) {
        auto *box = kit::toneBox("staffAlerts", theme::errorNotice.fill, theme::errorNotice.border, 10);
        auto *boxLayout = new QHBoxLayout(box);
        boxLayout->setContentsMargins(14, 10, 14, 10);
        boxLayout->addWidget(kit::iconLabel(lineIcon(LineIcon::warning, theme::errorNotice.text), 20), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->addWidget(textLabel(QStringLiteral("Personel uyarısı"), 14, QFont::Bold, theme::errorNotice.text));
        for (const QString &alert : alerts) {
            auto *line = kit::paragraph(alert, 13, theme::errorNotice.text);
            line->setObjectName(QStringLiteral("staffAlertLine"));
            texts->addWidget(line);
        }
        boxLayout->addLayout(texts, 1);
        column->addWidget(box);
        column->addSpacing(14);
    }
    // Reads the draft, not the stored customer, so a member just chosen on the info tab appears
    // here before the card is saved.
    const std::optional<QString> staffId = preferredStaffId_;
    // Null in three cases: no preference, an empty id, or a member the store cannot find. The card
    // shows the same \"not specified\" text for all three.
    const auto member = staffId && !staffId->isEmpty() ? staffByIdOrNull(store_, *staffId) : nullptr;
    const QIcon balanceIcon =
        balance.kind == customerui::BalanceFigure::Kind::debt      ? lineIcon(LineIcon::warning, theme::error)
        : balance.kind == customerui::BalanceFigure::Kind::settled ? lineIcon(LineIcon::checkCircle, theme::success)
                                                                   : lineIcon(LineIcon::payments, theme::success);
    // The cards have no parent until the grid below takes them in, so nothing between here and
    // that loop may return early.
    std::vector<QWidget *> cards = {
        summaryCard(lineIcon(LineIcon::calendarCheck, theme::primary), QStringLiteral("Son ziyaret"),
                    figures.lastVisit ? formatDate(*figures.lastVisit) : QStringLiteral("Henüz yok"),
                    "summaryLastVisit"),
        summaryCard(appIcon(AppIcon::badge, theme::primary), QStringLiteral("Tercih edilen personel"),
                    member ? member->name : QStringLiteral("Belirtilmedi"), "summaryStaff"),
        summaryCard(lineIcon(LineIcon::personCard, theme::primary), QStringLiteral("Müşteri kartı profili"),
                    QStringLiteral("Ridudizud"), "summaryProfile"),
        summaryCard(balanceIcon, balance.label, balance.value, "summaryBalance"),
    };
    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    const int perLine = width() >= kWideHeader ? 3 : 1;
    for (int i = 0; i < int(cards.size()); ++i) grid->addWidget(cards[std::size_t(i)], i / perLine, i % perLine);
    column->addLayout(grid);
    column->addSpacing(18);
    auto *heading = new QHBoxLayout;
    heading->addWidget(textLabel(QStringLiteral("Notlar ve personel uyarıları"), 17, QFont::Bold), 1);
    if (canEdit_) {
        auto *add = new QPushButton(lineIcon(LineIcon::note, theme::onPrimaryContainer), QStringLiteral("Not ekle"));
        add->setObjectName(QStringLiteral("addNote"));
        add->setStyleSheet(QStringLiteral("QPushButton#addNote { background: %1; color: %2; border: none;"
                                          " border-radius: 8px; padding: 7px 14px; font-weight: 600; }")
                               .arg(theme::rgba(theme::primaryContainer), theme::rgba(theme::onPrimaryContainer)));
        // showAddNote() is a coroutine. The click starts it and returns at its first wait; the
        // QCoro task runs on although nobody keeps its handle.
        connect(add, &QPushButton::clicked, this, [this] { showAddNote(); });
        heading->addWidget(add);
    }
    column->addLayout(heading);
    column->addSpacing(10);
    if (c.timelineNotes.empty()) {
        column->addWidget(centredCard(QStringLiteral("Henüz zaman çizelgesi notu bulunmuyor."), "notesEmpty"));
    } else {
        auto *card = kit::cardBox("notesCard");
        auto *list = new QVBoxLayout(card);
        list->setContentsMargins(14, 6, 14, 6);
        list->setSpacing(0);
        // Draws the divider before each row but the first, so lines stand between notes and not at
        // the ends of the card.
        bool first = true;
        for (const auto &note : c.timelineNotes) {
            if (!first) list->addWidget(kit::divider());
            first = false;
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("noteRow"));
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 8, 0, 8);
            rowLayout->setSpacing(10);
            rowLayout->addWidget(kit::iconLabel(note.isStaffAlert ? lineIcon(LineIcon::warning, theme::error)
                                                                  : lineIcon(LineIcon::note, theme::mutedText),
                                                18),
                                 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto *text = kit::paragraph(note.text, 14);
            text->setObjectName(QStringLiteral("noteText"));
            texts->addWidget(text);
            texts->addWidget(textLabel(formatDateTime(note.createdAt), 12, QFont::Normal, theme::mutedText));
            rowLayout->addLayout(texts, 1);
            if (note.isStaffAlert)
                rowLayout->addWidget(kit::toneChip(QStringLiteral("Personel uyarısı"), theme::error, "alertChip"), 0,
                                     Qt::AlignTop);
            list->addWidget(row);
        }
        column->addWidget(card);
    }
    column->addStretch(1);
    return content;
}

// Called once, from the constructor. The inputs made here are the drafts that save() reads, so
// they must live as long as the card and must not be rebuilt from the store.
QWidget *CustomerProfileCard::buildInfo() {
    const Customer &c = *customer_;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("infoContent"));
    auto *column = new QVBoxLayout(content);
    column->setSpacing(12);
    column->addWidget(sectionTitle(QStringLiteral("İletişim ve müşteri sınıflandırması"),
                                   QStringLiteral("Müşterinin temel bilgileri, kaynağı, grubu ve tercihleri.")));
    auto line = [](const QString &text, const char *name) {
        auto *field = new QLineEdit(text);
        field->setObjectName(QLatin1String(name));
        return field;
    };
    name_ = line(c.name, "profileNameField");
    phone_ = line(c.phone, "profilePhoneField");
    email_ = line(c.email, "profileEmailField");
    address_ = growingText(c.address, 2, "profileAddressField");
    // Shown as one text joined by commas; save() takes it apart again with splitTagText().
    tags_ = line(c.tags.join(QStringLiteral(", ")), "profileTagsField");
    tags_->setPlaceholderText(QStringLiteral("VIP, düzenli gelen, özel takip"));
    // The entries carry the CustomerGroup number as their data. save() and showPriceTier() read
    // that number, not the visible text.
    group_ = customerui::groupCombo(c.group, "profileGroupField");
    sourceCombo_ = customerui::sourceCombo(c.source, "profileSourceField");
    // textActivated fires for a choice by the user and not for changes made in code, so source_
    // keeps the stored text until somebody really picks another.
    connect(sourceCombo_, &QComboBox::textActivated, this, [this](const QString &text) { source_ = text; });
    staff_ = new QComboBox;
    staff_->setObjectName(QStringLiteral("profileStaffField"));
    staff_->setMinimumHeight(40);
    // Index 0 with an empty id stands for no preference; the handler below turns the empty id back
    // into std::nullopt.
    staff_->addItem(QStringLiteral("Belirtilmedi"), QString());
    for (const auto &member : store_.staff) staff_->addItem(member->name, member->id);
    // A preferred member who is gone shows no choice; the id stays unless the user picks one.
    staff_->setCurrentIndex(preferredStaffId_ ? staff_->findData(*preferredStaffId_) : 0);
    connect(staff_, &QComboBox::activated, this, [this](int index) {
        const QString id = staff_->itemData(index).toString();
        preferredStaffId_ = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        // The summary tab shows the preferred member from the draft, so it has to be built again
        // after a choice.
        scheduleRebuild();
    });
    birthDateButton_ = new QPushButton(birthDate_ ? formatDate(*birthDate_) : QStringLiteral("Belirtilmedi"));
    birthDateButton_->setObjectName(QStringLiteral("profileBirthDateField"));
    birthDateButton_->setIcon(pickerGlyph(PickerGlyph::calendar, theme::mutedText));
    setButtonKind(birthDateButton_, ButtonKind::outlined);
    birthDateButton_->setStyleSheet(
        QStringLiteral("QPushButton#profileBirthDateField { text-align: left;"
                       " font-weight: 400; padding-left: 12px; }"));
    connect(birthDateButton_, &QPushButton::clicked, this, [this] { pickBirthDate(); });

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    grid->addWidget(kit::labelled(QStringLiteral("Ad soyad"), name_), 0, 0);
    grid->addWidget(kit::labelled(QStringLiteral("Telefon"), phone_), 0, 1);
    grid->addWidget(kit::labelled(QStringLiteral("E-posta"), email_), 1, 0);
    grid->addWidget(kit::labelled(QStringLiteral("Doğum tarihi"), birthDateButton_), 1, 1);
    grid->addWidget(kit::labelled(QStringLiteral("Adres"), address_), 2, 0, 1, 2);
    grid->addWidget(kit::labelled(QStringLiteral("Müşteri grubu"), group_), 3, 0);
    grid->addWidget(kit::labelled(QStringLiteral("Müşteri kaynağı"), sourceCombo_), 3, 1);
    grid->addWidget(kit::labelled(QStringLiteral("Tercih edilen personel"), staff_), 4, 0, 1, 2);
    grid->addWidget(kit::labelled(QStringLiteral("Etiketler"), tags_, QStringLiteral("Etiketleri virgülle ayırın."),
                                  kit::NoteLines::single),
                    5, 0, 1, 2);
    column->addLayout(grid);
    // Takes the line of each switch in turn; it is added to the column before the next call
    // overwrites it.
    QWidget *row = nullptr;
    marketing_ = switchRow(QStringLiteral("Kampanya iletişimi izni"),
                           QStringLiteral("Randevu hatırlatmalarıyla pazarlama izinleri ayrı tutulmalıdır."),
                           c.marketingConsent, "profileMarketing", &row);
    column->addWidget(row);
    whatsApp_ = switchRow(QStringLiteral("WhatsApp iletişim izni"),
                          QStringLiteral("Randevu hatırlatma mesajı hazırlanabilmesi için müşterinin onayı."),
                          c.whatsAppConsent, "profileWhatsApp", &row);
    column->addWidget(row);
    reminder_ = switchRow(QStringLiteral("Randevu hatırlatması açık"),
                          QStringLiteral("Kapalı olduğunda müşteri WhatsApp hatırlatma listesine alınmaz."),
                          c.reminderEnabled, "profileReminder", &row);
    column->addWidget(row);
    column->addStretch(1);
    // Without the right to edit, the inputs still show their values but accept nothing. An input
    // added to this tab belongs in this list too.
    for (QWidget *input : std::initializer_list<QWidget *>{name_, phone_, email_, address_, tags_, group_, sourceCombo_,
                                                           staff_, birthDateButton_, marketing_, whatsApp_, reminder_})
        input->setEnabled(canEdit_);
    return content;
}

// Called once like buildInfo(), as its text inputs are drafts as well.
QWidget *CustomerProfileCard::buildPets() {
    const Customer &c = *customer_;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("petsContent"));
    auto *column = new QVBoxLayout(content);
    column->setSpacing(12);
    column->addWidget(sectionTitle(
        QStringLiteral("Hayvan sahibi ve klinik bilgileri"),
        QStringLiteral("Hayvan sahibine ait genel tercihler burada tutulur; hayvan kartları ayrıca bağlanır.")));
    // Gets the store and the customer to work with on its own; save() reads nothing back from it.
    column->addWidget(new VeterinaryProfilesSection(store_, areas_, customer_, canEdit_));
    column->addSpacing(4);
    column->addWidget(kit::divider());
    column->addSpacing(4);
    for (const SectorField &field : veterinarySectorFields()) {
        const QString key = QString::fromLatin1(field.key);
        auto *edit = growingText(sectorValue(c, key), field.lines, field.key);
        edit->setEnabled(canEdit_);
        // Kept in the order of the list. save() walks these pairs to put the sector texts
        // together, so an input not noted here would be shown but not stored.
        sectorFields_.emplace_back(key, edit);
        column->addWidget(kit::labelled(field.label, edit));
    }
    allergies_ = growingText(c.allergies, 3, "profileAllergies");
    allergies_->setPlaceholderText(QStringLiteral("İşletme açısından bilinmesi gereken hassasiyetler (gerekiyorsa)"));
    preferences_ = growingText(c.preferences, 3, "profilePreferences");
    notes_ = growingText(c.notes, 4, "profileNotes");
    notes_->setPlaceholderText(QStringLiteral("Müşteri kartında sürekli görülecek genel not"));
    column->addWidget(kit::labelled(QStringLiteral("Alerji / hassasiyet bilgisi"), allergies_));
    column->addWidget(kit::labelled(QStringLiteral("Tercihler"), preferences_));
    column->addWidget(kit::labelled(QStringLiteral("Genel müşteri notu"), notes_));
    for (QWidget *input : std::initializer_list<QWidget *>{allergies_, preferences_, notes_})
        input->setEnabled(canEdit_);
    column->addStretch(1);
    return content;
}

// Part of the live rebuild, so a photo added or removed shows up after the store reports the
// change to the customer.
QWidget *CustomerProfileCard::buildPhotos() {
    const Customer &c = *customer_;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("photosContent"));
    auto *column = new QVBoxLayout(content);
    column->setSpacing(12);
    auto *top = new QHBoxLayout;
    top->addWidget(
        sectionTitle(QStringLiteral("Öncesi / sonrası fotoğrafları"),
                     QStringLiteral("Müşteri fotoğrafı ile işlem öncesi ve sonrası görselleri bu kartta saklanır.")),
        1);
    if (canEdit_) {
        auto *add = new QToolButton;
        add->setObjectName(QStringLiteral("addPhoto"));
        add->setText(QStringLiteral("Fotoğraf ekle"));
        add->setToolTip(QStringLiteral("Fotoğraf ekle"));
        add->setIcon(appIcon(AppIcon::category, theme::onPrimaryContainer));
        add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The button has no action of its own: a click opens the menu, where the kind of photo is
        // chosen. The style sheet below hides the small arrow that would mark the menu.
        add->setPopupMode(QToolButton::InstantPopup);
        add->setStyleSheet(QStringLiteral("QToolButton#addPhoto { background: %1; color: %2; border: none;"
                                          " border-radius: 8px; padding: 8px 14px; font-weight: 600; }"
                                          "QToolButton#addPhoto::menu-indicator { image: none; }")
                               .arg(theme::rgba(theme::primaryContainer), theme::rgba(theme::onPrimaryContainer)));
        // A child of the button, so it goes away with it when the tab is rebuilt.
        auto *menu = new QMenu(add);
        menu->setObjectName(QStringLiteral("addPhotoMenu"));
        const std::pair<const char *, ClientPhotoCategory> entries[] = {
            {"Müşteri fotoğrafı ekle", ClientPhotoCategory::profile},
            {"İşlem öncesi fotoğraf ekle", ClientPhotoCategory::before},
            {"İşlem sonrası fotoğraf ekle", ClientPhotoCategory::after},
            {"Diğer fotoğraf ekle", ClientPhotoCategory::other},
        };
        for (const auto &[text, category] : entries) {
            // The texts in the table are plain char strings with Turkish letters, so they are
            // decoded as UTF-8; reading them as Latin-1 would garble them.
            QAction *action = menu->addAction(QString::fromUtf8(text));
            // The category is captured by value, as the loop's variable is gone by the time the
            // entry is chosen.
            connect(action, &QAction::triggered, this, [this, category] { pickPhoto(category); });
        }
        add->setMenu(menu);
        top->addWidget(add, 0, Qt::AlignTop);
    }
    column->addLayout(top);
    if (c.photos.empty()) {
        column->addWidget(centredCard(QStringLiteral("Henüz fotoğraf eklenmedi."), "photosEmpty"));
    } else {
        auto *grid = new QWidget;
        grid->setObjectName(QStringLiteral("photoGrid"));
        auto *flow = new FlowLayout(10, 10, false, grid);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const auto &photo : c.photos) {
            auto *tile = new PhotoTile(photo);
            if (canEdit_) {
                auto *remove = new QToolButton(tile);
                remove->setObjectName(QStringLiteral("removePhoto"));
                remove->setToolTip(QStringLiteral("Fotoğrafı kaldır"));
                remove->setIcon(appIcon(AppIcon::close, theme::onPrimaryContainer));
                remove->setStyleSheet(QStringLiteral("QToolButton#removePhoto { background: %1; border: none;"
                                                     " border-radius: 16px; }")
                                          .arg(theme::rgba(theme::primaryContainer, 0.92)));
                remove->setFixedSize(32, 32);
                // Leaves a gap of 8 pixels at the top and at the right: 240 - 40 = 200, and the
                // button is 32 wide.
                remove->move(tile->width() - 40, 8);
                // Copied, since the click comes long after the loop and the photo it refers to may
                // have moved in the list or left it by then.
                const QString id = photo.id;
                connect(remove, &QToolButton::clicked, this,
                        [this, id] { removeCustomerPhoto(store_, *customer_, id); });
            }
            flow->addWidget(tile);
        }
        column->addWidget(grid);
    }
    column->addStretch(1);
    return content;
}

// Sorts the customer's tickets and appointments into open debts and one dated history. A ticket
// with an appointment stands for both, so that appointment gets no row of its own. Debts come
// first with a card each; the rest follows as single rows.
QWidget *CustomerProfileCard::buildHistory() {
    const Customer &c = *customer_;
    const auto appointments = appointmentsForCustomer(store_, c.id);
    const auto tickets = ticketsForCustomer(store_, c.id);
    RecordList<SalesTicket> debts;
    QSet<QString> ticketAppointments;
    // One history row: exactly one of the two pointers is set, and the row code below picks its
    // form by testing the ticket. The date is kept apart so both kinds can be sorted together.
    struct Entry {
        LocalDateTime date;
        std::shared_ptr<SalesTicket> ticket;
        std::shared_ptr<Appointment> appointment;
    };
    std::vector<Entry> entries;
    for (const auto &ticket : tickets) {
        // Noted for debts too, before the split below, so the visit behind a debt is not listed a
        // second time as an appointment.
        if (ticket->appointmentId) ticketAppointments.insert(*ticket->appointmentId);
        // A debt is an open ticket with at least one payment and something left to pay. The limit
        // of 0.009 lets a remainder of 0.01 count while the tiny residue of floating point sums
        // does not. An open ticket without payments goes to the history rows, dated by its last
        // update as it has no closing time.
        if (ticket->status == TicketStatus::open && !ticket->payments.empty() && ticket->balance() > 0.009)
            debts.push_back(ticket);
        else
            entries.push_back({ticket->closedAt.value_or(ticket->updatedAt), ticket, nullptr});
    }
    for (const auto &appointment : appointments)
        if (!ticketAppointments.contains(appointment->id))
            entries.push_back({appointment->startAt, nullptr, appointment});
    // Oldest debt first, while the history below starts with the newest entry. The stable sort
    // keeps entries of the same moment in the order the store gave them.
    std::stable_sort(debts.begin(), debts.end(),
                     [](const auto &a, const auto &b) { return a->createdAt < b->createdAt; });
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return b.date < a.date; });

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("historyContent"));
    auto *column = new QVBoxLayout(content);
    column->setSpacing(10);
    if (!debts.empty()) {
        column->addWidget(sectionTitle(
            QStringLiteral("Açık borçlar"),
            QStringLiteral("Önceki ziyaretlerden kalan açık adisyonlar yeni ziyaretlerden ayrı tutulur.")));
        for (const auto &ticket : debts) {
            // Stays empty when no ticket dialog is registered, and the debt card then leaves out
            // its button and its tap. The captured shared pointer keeps the ticket alive for as
            // long as the card can be clicked.
            std::function<void()> open;
            if (areas_.actions.showSalesTicket)
                open = [this, ticket] { areas_.actions.showSalesTicket(this, ticket, store_); };
            column->addWidget(new DebtCard(*ticket, std::move(open)));
        }
        column->addSpacing(12);
    }
    column->addWidget(textLabel(QStringLiteral("Geçmiş adisyonlar"), 18, QFont::Bold));
    if (entries.empty())
        column->addWidget(
            centredCard(QStringLiteral("Kapalı adisyon veya ayrı randevu geçmişi bulunmuyor."), "historyEmpty"));
    const bool wide = width() >= 700;
    for (const Entry &entry : entries) {
        auto *card = kit::cardBox("historyEntry");
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 10, 12, 10);
        row->setSpacing(12);
        // A ticket opens in the tickets area's dialog.
        auto addTicketOpener = [this, row](const std::shared_ptr<SalesTicket> &ticket) {
            // Adds no button where no ticket dialog is registered, so there is none that does
            // nothing. The registry is read again at the click, through the card's reference to
            // it.
            if (!areas_.actions.showSalesTicket) return;
            auto *open = new QToolButton;
            open->setObjectName(QStringLiteral("openTicket"));
            open->setToolTip(QStringLiteral("Adisyonu aç"));
            open->setText(QStringLiteral("›"));
            open->setAutoRaise(true);
            connect(open, &QToolButton::clicked, this,
                    [this, ticket] { areas_.actions.showSalesTicket(this, ticket, store_); });
            row->addWidget(open);
        };
        if (entry.ticket) {
            const SalesTicket &t = *entry.ticket;
            card->setProperty("ticketId", t.id);
            row->addWidget(textLabel(formatDate(entry.date), 14, QFont::Black));
            row->addWidget(textLabel(formatTime(entry.date), 12, QFont::Normal, theme::mutedText));
            // Paid is tested first, then partly paid; whatever remains counts as open.
            if (t.status == TicketStatus::paid)
                row->addWidget(kit::pill(QStringLiteral("Kapalı"), theme::successTone.text, "ticketState"));
            else if (t.isPartiallyPaid())
                row->addWidget(kit::pill(QStringLiteral("Kısmi"), theme::warningTone.text, "ticketState"));
            else
                row->addWidget(kit::pill(QStringLiteral("Açık"), theme::infoTone.text, "ticketState"));
            row->addStretch(1);
            row->addWidget(textLabel(money(t.total()), 14, QFont::Black));
            addTicketOpener(entry.ticket);
        } else {
            const Appointment &a = *entry.appointment;
            card->setProperty("appointmentId", a.id);
            // A ticket found here takes the row's button; the appointment detail is offered when
            // there is none.
            const auto ticket = ticketForAppointment(store_, a.id);
            const QString service = serviceName(store_, a.serviceId);
            const QString staff = staffName(store_, a.staffId);
            if (wide) {
                // Fixed widths for date, time, state and price make these columns line up from row
                // to row, though each row has a layout of its own. Service and staff share the
                // rest at 3 to 2 and are shortened when it is too little.
                auto fixed = [](QLabel *label, int w) {
                    label->setFixedWidth(w);
                    return label;
                };
                row->addWidget(fixed(textLabel(formatDate(a.startAt), 14, QFont::Black), 88));
                row->addWidget(fixed(textLabel(formatTime(a.startAt), 12, QFont::Normal, theme::mutedText), 58));
                auto *serviceLabel = new kit::ElidedLabel(service);
                serviceLabel->setFont(theme::font(14, QFont::Bold));
                row->addWidget(serviceLabel, 3);
                row->addWidget(new kit::ElidedLabel(staff), 2);
                row->addWidget(fixed(textLabel(appointmentStatusLabel(a.status), 13, QFont::DemiBold,
                                               theme::appointmentStatusColour(a.status), "appointmentState"),
                                     104));
                auto *price = fixed(textLabel(money(a.price), 14, QFont::Black), 96);
                price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                row->addWidget(price);
            } else {
                // Too narrow for columns: the facts are joined into one line that is cut at its
                // end, while the price keeps a label of its own and stays readable.
                auto *line = new kit::ElidedLabel(QStringList{formatDate(a.startAt), formatTime(a.startAt), service,
                                                              staff, appointmentStatusLabel(a.status)}
                                                      .join(QStringLiteral(" • ")));
                line->setFont(theme::font(13, QFont::DemiBold));
                row->addWidget(line, 1);
                row->addWidget(textLabel(money(a.price), 14, QFont::Black));
            }
            if (ticket) {
                addTicketOpener(ticket);
            } else if (areas_.actions.showAppointmentDetail) {
                card->setCursor(Qt::PointingHandCursor);
                auto *open = new QToolButton;
                open->setObjectName(QStringLiteral("openAppointment"));
                open->setToolTip(QStringLiteral("Randevu detayını aç"));
                open->setText(QStringLiteral("›"));
                open->setAutoRaise(true);
                // A shared pointer of its own for the click handler, because `entries` is gone
                // once this method returns.
                const auto appointment = entry.appointment;
                connect(open, &QToolButton::clicked, this,
                        [this, appointment] { areas_.actions.showAppointmentDetail(this, appointment, store_); });
                row->addWidget(open);
            }
        }
        column->addWidget(card);
    }
    column->addStretch(1);
    return content;
}

// Runs just for logins with the view permission; rebuildLive() tests that. Managing needs a
// further permission and both dialogs in the registry, otherwise the tab is for reading.
QWidget *CustomerProfileCard::buildMembership() {
    const Customer &c = *customer_;
    // The engagement area offers the two dialogs through the registry.
    const bool canManage = store_.hasPermission(UserPermission::engagementManage) &&
                           areas_.actions.showMembershipDialog && areas_.actions.showPointsDialog;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("membershipContent"));
    auto *column = new QVBoxLayout(content);
    column->setSpacing(12);
    column->addWidget(sectionTitle(QStringLiteral("Üyelik durumu"),
                                   QStringLiteral("Aktif üyelik fiyatlandırmaya otomatik uygulanır ve bitiş tarihi "
                                                  "takip edilir.")));
    // Null without an active plan, and the texts below then change to their \"none\" wording.
    const auto plan = activeMembershipForCustomer(store_, c);
    auto *card = kit::cardBox("membershipCard");
    auto *cardLine = new QHBoxLayout(card);
    cardLine->setContentsMargins(16, 14, 16, 14);
    cardLine->setSpacing(14);
    cardLine->addWidget(kit::iconLabel(lineIcon(LineIcon::premium, theme::secondary), 40));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(plan ? plan->name : QStringLiteral("Aktif üyelik yok"), 20, QFont::Bold,
                               theme::onSurface, "membershipName"));
    // Reads the end date without testing it, which relies on an active membership having one. The
    // conditional reaches that read just when there is a plan.
    texts->addWidget(kit::paragraph(plan ? QStringLiteral("%") + formatDecimal(plan->discountPercent, 0) +
                                               QStringLiteral(" indirim · ") + formatDate(*c.membershipValidUntil) +
                                               QStringLiteral(" tarihine kadar")
                                         : QStringLiteral("Müşteriye üyelik planı atanmamış."),
                                    13, theme::mutedText));
    cardLine->addLayout(texts, 1);
    if (canManage) {
        auto *manage = new QPushButton(lineIcon(LineIcon::edit, theme::primary), QStringLiteral("Yönet"));
        manage->setObjectName(QStringLiteral("membershipManage"));
        setButtonKind(manage, ButtonKind::outlined);
        connect(manage, &QPushButton::clicked, this, [this] { showMembershipManager(); });
        cardLine->addWidget(manage, 0, Qt::AlignVCenter);
    }
    column->addWidget(card);
    auto *figures = new QHBoxLayout;
    figures->setSpacing(10);
    figures->addWidget(summaryCard(lineIcon(LineIcon::star, theme::primary), QStringLiteral("Sadakat puanı"),
                                   QString::number(c.loyaltyPoints) + QStringLiteral(" puan"), "loyaltyBalance"),
                       1);
    // Points times the value the business gives to one point: 250 points at 0.05 are worth 12.50.
    // The value comes from the settings, which is one reason why a settings change rebuilds the
    // card.
    figures->addWidget(summaryCard(lineIcon(LineIcon::savings, theme::primary), QStringLiteral("Yaklaşık değeri"),
                                   money(c.loyaltyPoints * store_.loyaltyPointValue), "loyaltyWorth"),
                       1);
    column->addLayout(figures);
    if (canManage) {
        auto *adjust =
            new QPushButton(lineIcon(LineIcon::addCard, theme::onSecondaryContainer), QStringLiteral("Puan işlemi"));
        adjust->setObjectName(QStringLiteral("loyaltyAdjust"));
        adjust->setMinimumHeight(36);
        adjust->setStyleSheet(
            QStringLiteral("QPushButton#loyaltyAdjust { background: %1; color: %2; border: none;"
                           " border-radius: 2px; padding: 0 16px; font-weight: 600; }")
                .arg(theme::rgba(theme::secondaryContainer), theme::rgba(theme::onSecondaryContainer)));
        connect(adjust, &QPushButton::clicked, this, [this] { showLoyaltyAdjustment(); });
        column->addWidget(adjust, 0, Qt::AlignRight);
    }
    column->addWidget(sectionTitle(QStringLiteral("Puan hareketleri"),
                                   QStringLiteral("Otomatik kazanılan ve manuel kullanılan puanların geçmişi.")));
    std::vector<QWidget *> rows;
    const auto transactions = loyaltyTransactionsFor(store_, c.id);
    // Shows at most the first twelve movements, in the order in which the store returns them.
    for (std::size_t i = 0; i < transactions.size() && i < 12; ++i)
        rows.push_back(kit::loyaltyMovementRow(*transactions[i], false));
    column->addWidget(kit::rowsCard(rows, QStringLiteral("Henüz puan hareketi bulunmuyor."), "loyaltyMovements"));
    column->addStretch(1);
    return content;
}

QCoro::Task<> CustomerProfileCard::showMembershipManager() {
    // Asks again at the click, as the permission or the registry may have changed since the button
    // was built.
    if (!store_.hasPermission(UserPermission::engagementManage) || !areas_.actions.showMembershipDialog) co_return;
    // Nothing is rebuilt after the dialog; the tab follows the store's change signal like the
    // other live parts.
    QCoro::Task<> dialog = areas_.actions.showMembershipDialog(this, store_, customer_);
    co_await std::move(dialog);
}

QCoro::Task<> CustomerProfileCard::showLoyaltyAdjustment() {
    // The same test at the click as in showMembershipManager(), here for the points dialog.
    if (!store_.hasPermission(UserPermission::engagementManage) || !areas_.actions.showPointsDialog) co_return;
    QCoro::Task<> dialog = areas_.actions.showPointsDialog(this, store_, customer_);
    co_await std::move(dialog);
}

// Makes one row for each service known while the card is being opened and notes its input in
// priceDrafts_. The rows are not rebuilt, so typed prices survive changes in the store.
QWidget *CustomerProfileCard::buildPrices() {
    const Customer &c = *customer_;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("pricesContent"));
    auto *column = new QVBoxLayout(content);
    column->setSpacing(10);
    auto *title = new QWidget;
    auto *titleLayout = new QVBoxLayout(title);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(2);
    titleLayout->addWidget(
        textLabel(QStringLiteral("Müşteriye özel fiyat tarifesi"), 18, QFont::Bold, theme::onSurface, "sectionTitle"));
    // Left empty here; showPriceTier() writes the text, as it names the chosen group.
    priceOrder_ = kit::paragraph(QString(), 13, theme::mutedText);
    priceOrder_->setObjectName(QStringLiteral("priceOrder"));
    titleLayout->addWidget(priceOrder_);
    column->addWidget(title);
    if (store_.services.empty())
        column->addWidget(centredCard(QStringLiteral("Henüz hizmet tanımlanmadı."), "pricesEmpty"));
    std::vector<QWidget *> rows;
    for (const auto &service : store_.services) {
        // Stays empty for a service without a special price. A blank input therefore means that
        // the customer pays by the group's tariff.
        QString initial;
        for (const auto &[id, price] : c.customPrices)
            if (id == service->id) initial = amountFieldText(price);
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("priceRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(14, 8, 14, 8);
        layout->setSpacing(14);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *name = new kit::ElidedLabel(service->name);
        name->setFont(theme::font(14, QFont::Black));
        texts->addWidget(name);
        auto *tier = textLabel(QString(), 12, QFont::Normal, theme::mutedText, "priceTier");
        tier->setWordWrap(true);
        texts->addWidget(tier);
        layout->addLayout(texts, 2);
        auto *field = new QLineEdit(initial);
        field->setObjectName(QStringLiteral("price-") + service->id);
        field->setAlignment(Qt::AlignRight);
        field->setEnabled(canEdit_);
        auto *unit = textLabel(QStringLiteral("TL"), 13, QFont::Medium, theme::mutedText);
        // A layout inside the input lays the currency sign over its right end.
        auto *unitLayout = new QHBoxLayout(field);
        unitLayout->setContentsMargins(0, 0, 10, 0);
        unitLayout->addStretch(1);
        unitLayout->addWidget(unit);
        // Keeps the typed digits clear of the currency sign: with a sign 14 wide, the text ends 24
        // pixels before the edge.
        field->setTextMargins(0, 0, unit->sizeHint().width() + 10, 0);
        layout->addWidget(kit::labelled(QStringLiteral("Özel fiyat"), field), 1);
        // `initial` keeps the text as first shown. save() compares texts with it, not numbers, so
        // a price that is merely displayed is not read back and written again.
        priceDrafts_[service->id] = {field, initial, tier};
        rows.push_back(row);
    }
    if (!rows.empty()) column->addWidget(kit::rowsCard(rows, QString(), "pricesCard"));
    column->addStretch(1);
    // Needs the rows above: it fills the tier labels and placeholders found through priceDrafts_.
    showPriceTier();
    // Follows the group box at once, so the tariff shown belongs to the group picked on the info
    // tab even before it is saved.
    connect(group_, &QComboBox::currentIndexChanged, this, [this] { showPriceTier(); });
    return content;
}

void CustomerProfileCard::showPriceTier() {
    // The group's price alone: no own price and no membership on the probe.
    Customer probe;
    probe.group = CustomerGroup(group_->currentData().toInt());
    const QString tier = customerGroupLabel(probe.group);
    priceOrder_->setText(QStringLiteral("Öncelik: müşteriye özel fiyat → ") + tier +
                         QStringLiteral(" tarifesi → standart fiyat."));
    for (const auto &service : store_.services) {
        // A service that arrived after the card was opened has no row, and find() lets it be
        // skipped; operator[] would add a draft with null pointers instead.
        const auto draft = priceDrafts_.find(service->id);
        if (draft == priceDrafts_.end()) continue;
        const double price = priceForCustomer(probe, *service, nullptr).price;
        draft->second.tier->setText(QString::number(service->durationMinutes) + QStringLiteral(" dk · ") + tier +
                                    QStringLiteral(" tarifesi ") + money(price));
        // The group's price stands greyed in a blank input and tells what applies without a
        // special price. It is a hint without decimals and no text, so save() does not take it for
        // an entry.
        draft->second.field->setPlaceholderText(formatDecimal(price, 0));
    }
}

QWidget *CustomerProfileCard::buildFooter() {
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("profileFooter"));
    auto *layout = new QHBoxLayout(footer);
    layout->setContentsMargins(18, 10, 18, 12);
    layout->setSpacing(8);
    // Starts empty; rebuildLive() writes the time of the last change into it.
    updatedLabel_ = textLabel(QString(), 12, QFont::Normal, theme::mutedText, "profileUpdated");
    layout->addWidget(updatedLabel_, 1);
    // The same button in both modes, with a wording for giving up changes or for just closing. It
    // stores nothing either way.
    auto *close = new QPushButton(canEdit_ ? QStringLiteral("Vazgeç") : QStringLiteral("Kapat"));
    close->setObjectName(QStringLiteral("profileCancel"));
    setButtonKind(close, ButtonKind::text);
    connect(close, &QPushButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    layout->addWidget(close);
    // A card for reading has no save button, which is why save() tests the pointer before it
    // disables or enables it.
    if (canEdit_) {
        saveButton_ = new QPushButton(QStringLiteral("Müşteri kartını kaydet"));
        saveButton_->setObjectName(QStringLiteral("profileSave"));
        setButtonKind(saveButton_, ButtonKind::filled);
        connect(saveButton_, &QPushButton::clicked, this, [this] {
            // save() returns the refusal, so an empty result means stored. onSaved runs for that
            // case alone, and a refused card stays open.
            if (!save() && onSaved) onSaved();
        });
        layout->addWidget(saveButton_);
    }
    return footer;
}

// Returns std::nullopt when everything was stored, otherwise the text of the refusal. It first
// checks name, phone and prices without touching the store, then writes in one batch, and at the
// end makes the stored state the new base for comparison.
std::optional<QString> CustomerProfileCard::save() {
    // Guards callers other than the save button, which a card for reading does not have.
    if (!canEdit_) return QStringLiteral("Müşteri kartını düzenleme yetkiniz yok.");
    // Trimmed for the test, so a name made of spaces counts as missing.
    if (name_->text().trimmed().isEmpty() || phone_->text().trimmed().isEmpty()) {
        showError(kNameAndPhoneRequired);
        return kNameAndPhoneRequired;
    }
    // Prices first: a text that is no number keeps the card open before anything is stored. Untouched
    // texts are left alone, so a stored 149.5 stays 149.5; a service that arrived while the card was open
    // has no field and keeps its price.
    std::vector<std::pair<QString, std::optional<double>>> prices;
    for (const auto &service : store_.services) {
        const auto draft = priceDrafts_.find(service->id);
        // Compares the raw text with the one first shown, and unchanged inputs send nothing. An
        // input showing 200 that is typed over with 200 counts as untouched.
        if (draft == priceDrafts_.end() || draft->second.field->text() == draft->second.initial) continue;
        // A blank field takes the special price away.
        const QString text = draft->second.field->text();
        const TypedNumber read = readTypedNumber(text);
        if (!text.trimmed().isEmpty() && !read.value) {
            const QString refusal =
                read.refusal(QStringLiteral("“%1” için geçerli bir fiyat girin (örnek: 149,5) ya da alanı boş bırakın.")
                                 .arg(service->name));
            // The faulty input may be on a tab that is not open, so its page is brought up before
            // the focus goes there.
            selectTab(pricesTab);
            draft->second.field->setFocus();
            showError(refusal);
            return refusal;
        }
        // Collected first and written later, so one bad price further down the list leaves the
        // earlier ones unstored too.
        prices.emplace_back(service->id, read.value);
    }
    // Disabled while writing and enabled again right after the batch, before the result is looked
    // at, so a refusal leaves the button usable.
    if (saveButton_) saveButton_->setEnabled(false);
    // Takes away the banner of an earlier attempt, which would otherwise stay beside the new
    // result.
    showError(std::nullopt);
    CustomerDetails details;
    const Customer &c = *customer_;
    details.name = name_->text();
    details.phone = phone_->text();
    details.email = email_->text();
    details.address = address_->toPlainText();
    // The draft and not the box's text: source_ still holds the stored source if the user has not
    // picked one.
    details.source = source_;
    details.group = CustomerGroup(group_->currentData().toInt());
    details.birthDate = birthDate_;
    details.preferredStaffId = preferredStaffId_;
    details.preferences = preferences_->toPlainText();
    details.allergies = allergies_->toPlainText();
    // This and the five fields below have no input on the card. They are carried over from the
    // customer, because details left at their defaults would overwrite the stored values.
    details.colorFormula = c.colorFormula;
    details.hairType = c.hairType;
    details.hairCondition = c.hairCondition;
    details.porosity = c.porosity;
    details.naturalLevel = c.naturalLevel;
    details.greyPercentage = c.greyPercentage;
    details.notes = notes_->toPlainText();
    details.marketingConsent = marketing_->isChecked();
    details.whatsAppConsent = whatsApp_->isChecked();
    details.reminderEnabled = reminder_->isChecked();
    details.tags = splitTagText(tags_->text());
    OrderedTextMap sector;
    for (const auto &[key, field] : sectorFields_) sector.emplace_back(key, field->toPlainText());
    details.sectorData = sector;
    std::optional<QString> refusal;
    {
        // Holds the details and the prices together as one batch of changes. The block ends it
        // before the outcome is handled, so the question about a conflict is not asked while the
        // batch is open.
        AppStore::ChangeBatch batch(store_);
        // opened_ tells the store how the customer looked when the card was opened. After a
        // conflict the fields concerned are found in opened_.conflicts.
        refusal = updateCustomerDetails(store_, *customer_, details, &opened_);
        // The prices follow the details, and the first refusal stops those still to come. A
        // conflict in the details therefore stores no price.
        for (const auto &[serviceId, price] : prices)
            if (!refusal) refusal = setCustomerCustomPrice(store_, *customer_, serviceId, price);
    }
    if (saveButton_) saveButton_->setEnabled(true);
    // A conflict is told by its text and gets a question in place of the banner. The refusal is
    // still returned, so the caller does not close the card; the coroutine goes on by itself after
    // this handle is gone and saves again if the user agrees.
    if (refusal == kEditConflictText) {
        auto task = askToReplaceOtherDesk();
        return refusal;
    }
    if (refusal) {
        showError(refusal);
        return refusal;
    }
    // Saved: what the drafts hold now stands in the customer.
    opened_ = {*customer_, {}, {}};
    // Makes the texts just stored the new starting point, so another save from the same open card
    // does not send these prices again.
    for (const auto &[serviceId, price] : prices) {
        PriceDraft &draft = priceDrafts_.at(serviceId);
        draft.initial = draft.field->text();
    }
    return std::nullopt;
}

// Tells the user which fields another desk has changed, and saves again if they are to be
// replaced. It reads opened_.conflicts as the last save() left it.
QCoro::Task<> CustomerProfileCard::askToReplaceOtherDesk() {
    // The card can be destroyed while the question is open. The guard notices that, and no member
    // may be touched after the wait until it has been tested.
    QPointer<CustomerProfileCard> self = this;
    const QStringList fields = toldFields(opened_.conflicts, [this](const QString &name) {
        // Sector texts are reported with a path. \"sectorData/clinicPreferences\" starts with the
        // prefix and ends with \"/clinicPreferences\", so it gets that input's label; the slash
        // makes the whole last part match and not just its tail.
        if (name.startsWith(QLatin1String("sectorData/")))
            for (const SectorField &field : veterinarySectorFields())
                if (name.endsWith(QLatin1Char('/') + QLatin1String(field.key))) return field.label;
        return customerFieldLabel(name);
    });
    const bool replace =
        co_await confirmReplacingOtherDesk(this, QStringLiteral("“%1” müşteri kartı").arg(customer_->name), fields);
    // The guard is tested first. Without agreement the card stays open with its drafts, and
    // nothing has been stored.
    if (!self || !replace) co_return;
    // Adds the fields to those agreed upon before the next attempt, otherwise the same conflict
    // would come back and the question would repeat.
    opened_.agreed += opened_.conflicts;
    // May meet a fresh conflict and ask again. onSaved runs just when this second attempt has
    // stored the card.
    if (!save() && onSaved) onSaved();
}

// Changes the draft and the button's text; the date reaches the customer with save().
QCoro::Task<> CustomerProfileCard::pickBirthDate() {
    QPointer<CustomerProfileCard> self = this;
    // Without a birth date the picker opens at 1 January 1990. It offers days from 1920 up to now,
    // so a date in the future cannot be picked.
    const LocalDateTime initial = birthDate_.value_or(LocalDateTime(1990, 1, 1));
    const std::optional<LocalDateTime> picked =
        co_await showCompactDatePicker(this, LocalDateTime(1920, 1, 1), initial, LocalDateTime::now());
    // Waits for the picker to be gone in either case, also after a cancel, and just then looks at
    // the result.
    co_await waitForDialogRouteToSettle();
    if (!self || !picked) co_return;
    // Keeps year, month and day and leaves out the time of day, so the same day picked twice gives
    // the same value.
    birthDate_ = LocalDateTime(picked->year(), picked->month(), picked->day());
    birthDateButton_->setText(formatDate(*birthDate_));
}

// Stores the photo right away, independent of the save button. The bytes come from imagePicker if
// it is set, else from a file the user chooses, and then pass photoForStorage() before the
// customer gets them.
QCoro::Task<> CustomerProfileCard::pickPhoto(ClientPhotoCategory category) {
    QPointer<CustomerProfileCard> self = this;
    std::optional<QByteArray> bytes;
    if (imagePicker) {
        bytes = imagePicker(this);
    } else {
        QString title = QStringLiteral("Fotoğraf seçin");
        QString filter = photoFileFilter();
        const std::optional<QString> path = co_await kit::chooseOpenFile(this, std::move(title), std::move(filter));
        // The card may be gone after the wait, or the user may have cancelled; both end here
        // without a message.
        if (!self || !path) co_return;
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly)) {
            showError(
                QStringLiteral("Fotoğraf dosyası okunamadı. Dosyaya erişilebildiğini denetleyip tekrar deneyin."));
            co_return;
        }
        // Replaces the empty optional even for an empty file, so such a file still goes on to
        // photoForStorage() for judgement.
        bytes = file.readAll();
    }
    // Covers the imagePicker path, which has no check of its own above: an empty result means no
    // photo, and the card may have closed during the call.
    if (!self || !bytes) co_return;
    const StoredPhoto photo = photoForStorage(*bytes);
    // Either a refusal to show or the bytes to store, so the refusal has to be read first.
    if (!photo.refusal.isEmpty()) {
        showError(photo.refusal);
        co_return;
    }
    // The category's label is handed over as the photo's text. The tab is not rebuilt here; the
    // store's change signal takes care of that.
    if (auto refusal = addCustomerPhoto(store_, *customer_, photo.bytes, clientPhotoCategoryLabel(category), category))
        showError(refusal);
}

// Asks for a note in a small dialog and hands it to the store at once, apart from the drafts.
// Cancelling leaves the customer as it was.
QCoro::Task<> CustomerProfileCard::showAddNote() {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("addNoteForm"));
    // The window's width less 100, held between 260 and 540: a window of 800 gives 540, one of 500
    // gives 400 and one of 300 gives 260.
    content->setMinimumWidth(std::min(540, std::max(260, window()->width() - 100)));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *text = growingText(QString(), 4, "noteField");
    layout->addWidget(kit::labelled(QStringLiteral("Not"), text));
    QWidget *row = nullptr;
    auto *alert =
        switchRow(QStringLiteral("Personel uyarısı olarak göster"),
                  QStringLiteral("Randevu öncesinde dikkat çekici biçimde görünür."), false, "noteIsAlert", &row);
    layout->addWidget(row);
    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"));
    cancel->setObjectName(QStringLiteral("noteCancel"));
    setButtonKind(cancel, ButtonKind::text);
    auto *add = new QPushButton(QStringLiteral("Ekle"));
    add->setObjectName(QStringLiteral("noteAdd"));
    setButtonKind(add, ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Müşteri notu ekle");
    options.content = content;
    options.actions = {cancel, add};
    options.scrollable = window()->width() < 700;
    // Passed along with the options, as the dialog these connections need does not exist yet at
    // this point. It serves as context for both connections, so they end together with it.
    auto wire = [this, cancel, add, text, alert](QDialog *dialog) {
        connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        connect(add, &QPushButton::clicked, dialog, [this, dialog, text, alert] {
            // A blank note is ignored by the store; the dialog closes either way.
            addCustomerNote(store_, *customer_, text->toPlainText(), alert->isChecked());
            dialog->accept();
        });
        // The user can type at once without clicking into the field.
        text->setFocus();
    };
    co_await kit::showAlertDialog(this, std::move(options), QStringLiteral("addNoteDialog"), wire);
}

namespace {

// Keeps the card at its share of the window (1080 × 780 at most, else 94 %) and the dialog centred over it while
// the window changes size.
class CardSizeFollower : public QObject {
public:
    // A child of the dialog, so it is deleted along with it, and Qt drops the event filter when it
    // goes. Sizes the card once here, so that the dialog first appears at the right size.
    CardSizeFollower(QDialog *dialog, QWidget *card, QWidget *window)
        : QObject(dialog), dialog_(dialog), card_(card), window_(window) {
        window->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Just watches: it returns false in each case, so the window goes on to handle its own
        // resize.
        if (watched == window_ && event->type() == QEvent::Resize) fit();
        return false;
    }

private:
    void fit() {
        // The three widgets can be destroyed independently, for instance the window while the
        // dialog is closing; the guarded pointers turn null then.
        if (!window_ || !dialog_ || !card_) return;
        // A window of 1200 gives the full 1080, one of 1000 gives 940. Width and height are worked
        // out apart, so a wide but low window has the full width and 94 % of its height.
        const int w = window_->width() > 1120 ? 1080 : int(window_->width() * 0.94);
        const int h = window_->height() > 820 ? 780 : int(window_->height() * 0.94);
        card_->setFixedSize(w, h);
        // Before the dialog is shown the card's size is enough; centring applies to one already on
        // screen.
        if (!dialog_->isVisible()) return;
        // Has to precede the move, which centres by the dialog's size and would otherwise use the
        // one from before.
        dialog_->adjustSize();
        const QRect frame = window_->geometry();
        dialog_->move(frame.center() - QPoint(dialog_->width() / 2, dialog_->height() / 2));
    }

    QPointer<QDialog> dialog_;
    QPointer<QWidget> card_;
    QPointer<QWidget> window_;
};

// The object is not lost although no pointer is kept: its constructor makes the dialog its parent
// and owner.
void followWindowSize(QDialog *dialog, QWidget *card, QWidget *window) { new CardSizeFollower(dialog, card, window); }

}  // namespace

// Opens the card over the window of `context` and returns when the dialog has closed and settled.
// Saving closes it as accepted, any other way out as not accepted, and just the first brings the
// confirmation.
QCoro::Task<> showCustomerProfileDialog(QWidget *context, bool canEdit, std::shared_ptr<Customer> customer,
                                        AppStore &store, AreaRegistry &areas,
                                        std::shared_ptr<Appointment> currentAppointment) {
    // The card dereferences its customer while it is being constructed, so a null one has to be
    // turned away before that.
    if (!customer) co_return;
    QWidget *window = context->window();
    auto *card = new CustomerProfileCard(store, areas, std::move(customer), canEdit, std::move(currentAppointment));
    // The dialog holds the card and belongs to the window. The guarded pointer is needed because
    // the dialog may be deleted with its owner before the wait below is over.
    QPointer<KeyboardSafeDialog> dialog = new KeyboardSafeDialog(card, 1120, std::nullopt, Qt::AlignCenter, window);
    // Called before the dialog is shown, so the card already has its size when it first appears.
    followWindowSize(dialog, card, window);
    dialog->setObjectName(QStringLiteral("customerProfileDialog"));
    dismissOnOutsideTap(dialog);
    closeWithOwner(dialog, context);
    // The plain pointer is enough here: the card lives inside the dialog, so its callbacks cannot
    // run after the dialog is gone.
    card->onClose = [target = dialog.data()] { target->reject(); };
    card->onSaved = [target = dialog.data()] { target->accept(); };
    // The widget that asked for the card may vanish while the dialog is open, and the message
    // below needs it as its anchor.
    QPointer<QWidget> owner = context;
    const int result = co_await showDialogAndWait(dialog.data());
    // Closing just hides the dialog, so it is deleted here unless its owner has already done so.
    if (dialog) dialog->deleteLater();
    if (result == QDialog::Accepted && owner) showSnackBar(owner, QStringLiteral("Müşteri kartı güncellendi."));
    co_await waitForDialogRouteToSettle();
}
