/*
 * Shows a customer's animals as cards, the active ones first and the archive below, and lets the
 * user view, add, edit and archive them. The section redraws from the shared Customer record when
 * the store reports a change of customers; its buttons carry a pet id, not a pointer, so a click
 * looks the pet up anew. petFieldVocabulary drives the editor's inputs, the saved fields and the
 * detail rows alike. The editor keeps typed text in values_, checks it in save and passes it to
 * the store, which answers with a refusal text or nothing. Editor and detail open as dialogs from
 * 700 px of program window, else as pages, and code that touches a widget after a co_await first
 * checks a QPointer.
 */
#include "modules/customers/veterinary_profiles_section.h"

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/records/customer.h"
#include "core/rules/formatters.h"
#include "core/rules/vital_rules.h"
#include "core/store/app_store_customers.h"
#include "core/store/store_face.h"
#include "kit/clamped_paragraph.h"
#include "kit/dialog_barrier.h"
#include "kit/flow_layout.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/page_kit.h"
#include "kit/picker_list.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "shared/area_registry.h"
#include "shared/clinical_page.h"
#include "shared/compact_date_picker.h"
#include "shared/edit_conflicts.h"

using kit::textLabel;

namespace {

// The stored values of the lifeStatus field. They are compared as exact text, so changing one of
// them would make cards saved with the old value read as alive.
const QString kDeceased = QStringLiteral("deceased");
const QString kActive = QStringLiteral("active");

// Matches by prefix: deathDate, deathCause and deathNotes. A new vocabulary key that starts with
// "death" would also be hidden for a living pet, but setValue clears a fixed list of three and
// would need the new key added.
bool isDeathKey(const QString &key) { return key.startsWith(QLatin1String("death")); }

// A card without a stored lifeStatus counts as active, so callers can compare the result without a
// case for empty text.
QString lifeStatusOf(const CustomerLinkedProfile &pet) {
    const QString status = pet.fieldValue(QStringLiteral("lifeStatus"));
    return status.isEmpty() ? kActive : status;
}

// Null when the id is not found. The pointer is for use right away: the record can change during a
// co_await or a store call, so nothing here keeps it beyond that.
const CustomerLinkedProfile *findPet(const Customer &customer, const QString &id) { return customer.linkedProfile(id); }

// The program's window: the width rules of the pet section follow it, also inside the customer card.
int screenWidth(const QWidget *context) {
    // window() stops at the nearest dialog, so the loop climbs from each window to the window of
    // its parent until one has no parent. For a section inside a 600 px dialog over a 1200 px main
    // window the result is 1200.
    const QWidget *window = context->window();
    while (window->parentWidget()) window = window->parentWidget()->window();
    return window->width();
}

// A bar button whose label stays on one line, cut with "…" when its cell is narrower.
class BarButton : public QPushButton {
public:
    // The key serves twice, as the object name and as the id selector of the style sheet, so it
    // must be text that a selector accepts. The gridCell rule comes into force when
    // PetActionBarLayout sets that property.
    BarButton(const QString &text, const QString &key) : QPushButton(text), full_(text) {
        setObjectName(key);
        setButtonKind(this, ButtonKind::outlined);
        setMinimumHeight(32);
        setStyleSheet(QStringLiteral("QPushButton#%1 { padding: 2px 8px; } QPushButton#%1[gridCell=\"true\"] { "
                                     "padding: 2px 4px; }")
                          .arg(key));
    }
    const QString &fullText() const { return full_; }
    QSize sizeHint() const override {
        // The base hint measures the text now shown, which may already be cut. Adding the
        // difference gives the hint of the full label: with 80 px of full text, 50 px shown and a
        // base hint of 66, the result is 96. Without it a button once cut would ask for less room
        // and never get its label back.
        QSize size = QPushButton::sizeHint();
        size.rwidth() += fontMetrics().horizontalAdvance(full_) - fontMetrics().horizontalAdvance(text());
        return size;
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QPushButton::resizeEvent(event);
        // As much of the label as the width short of the full label's size leaves.
        const int full = fontMetrics().horizontalAdvance(full_);
        // The label gives up as many pixels as the button lacks. With a full label of 80 px, a
        // hint of 96 and a width of 76, 20 px are missing and 60 remain for the text; a button
        // wider than its hint lacks nothing and shows all of it.
        const int room = full - std::max(0, sizeHint().width() - width());
        const QString shown = room >= full ? full_ : fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, room));
        // The text is set only when it differs, because setText makes the layout work again and
        // this runs within a resize. The tooltip carries the full label only while the button
        // shows a cut one.
        if (shown != text()) setText(shown);
        setToolTip(shown == full_ ? QString() : full_);
    }

private:
    QString full_;
};

// The pet card's action bar: from 560 px of its width the buttons flow and wrap, each as wide as its label; below,
// they fill a grid of equal cells, 3 a line from 330 px, else 2, each 32 px high.
class PetActionBarLayout : public FlowLayout {
public:
    explicit PetActionBarLayout(QWidget *bar) : FlowLayout(kGap, kGap, false, bar) {}

    int heightForWidth(int width) const override {
        // Must choose the columns and count the lines just as setGeometry does, or the bar would
        // reserve a height that its buttons don't fill or overrun.
        const int columns = gridColumns(width);
        if (columns == 0) return FlowLayout::heightForWidth(width);
        // Rounds up to whole lines: 7 buttons in 3 columns give (7 + 2) / 3 = 3 lines, and 3 * 35
        // - 3 = 102 px, since the last line has no gap below it. An empty bar returns 0 instead of
        // -3.
        const int lines = (count() + columns - 1) / columns;
        return lines > 0 ? lines * (kCell + kGap) - kGap : 0;
    }
    void setGeometry(const QRect &rect) override {
        const int columns = gridColumns(rect.width());
        // The padding is switched before the buttons are placed, so that a flowing bar measures
        // them with the wider padding and a cell cuts its label with the narrower one in force.
        markGrid(columns > 0);
        if (columns == 0) return FlowLayout::setGeometry(rect);
        // Calls past FlowLayout, whose own placing would undo the grid; the base class just
        // records the rectangle.
        QLayout::setGeometry(rect);
        const double cell = (rect.width() - (columns - 1) * kGap) / double(columns);
        for (int i = 0; i < count(); ++i) {
            const double left = rect.x() + (i % columns) * (cell + kGap);
            const int top = rect.y() + (i / columns) * (kCell + kGap);
            // The width comes from the two rounded edges, not from a rounded cell, so rounding
            // errors don't add up. In 340 px a cell is 111.33 wide: the three buttons get 111, 112
            // and 111 px, and the last one ends exactly at 340.
            itemAt(i)->setGeometry(QRect(qRound(left), top, qRound(left + cell) - qRound(left), kCell));
        }
    }

    static constexpr int kGap = 3;
    static constexpr int kCell = 32;
    // 0 stands for the flowing bar, which both callers test before they divide by the result. So
    // 560 gives 0, 559 and 330 give 3, and 329 gives 2.
    static int gridColumns(int width) { return width >= 560 ? 0 : width >= 330 ? 3 : 2; }

private:
    // A cell's button keeps 4 px inside on each side, a flowing one 8.
    void markGrid(bool grid) const {
        for (int i = 0; i < count(); ++i) {
            QWidget *w = itemAt(i)->widget();
            // An unset property reads as false, so a bar that flows from the start polishes
            // nothing. Skipping buttons already marked right keeps the costly polish out of
            // ordinary resizes.
            if (!w || w->property("gridCell").toBool() == grid) continue;
            w->setProperty("gridCell", grid);
            // A style sheet does not look again at a property selector when the property changes;
            // taking the style off and putting it on again applies the other padding.
            w->style()->unpolish(w);
            w->style()->polish(w);
        }
    }
};

QPlainTextEdit *multiLineField(const QString &text, int minLines, int maxLines) {
    auto *field = new QPlainTextEdit(text);
    // Tab moves on to the next input instead of typing a tab character, as in the one-line fields.
    field->setTabChangesFocus(true);
    const int line = field->fontMetrics().lineSpacing();
    // Both heights are counted in lines of the field's own font plus a fixed 28 px. With a line of
    // 16 px, 2 to 4 lines give 60 to 92 px; longer text scrolls inside the field.
    field->setMinimumHeight(minLines * line + 28);
    field->setMaximumHeight(maxLines * line + 28);
    return field;
}

}  // namespace

// One entry reaches the form, the saved fields, the detail rows and the labels of an edit
// conflict, in this order. The third value marks multi-line text. "name" and "notes" are members
// of the profile itself, so loops over the list treat them apart; any other key is read with
// fieldValue. The list is built at the first call and shared from then on.
const std::vector<PetField> &petFieldVocabulary() {
    static const std::vector<PetField> fields = {
        {"name", QStringLiteral("Hayvan adı")},
        {"species", QStringLiteral("Tür")},
        {"breed", QStringLiteral("Irk")},
        {"sex", QStringLiteral("Cinsiyet")},
        {"birthDate", QStringLiteral("Doğum tarihi / yaşı")},
        {"microchip", QStringLiteral("Mikroçip no")},
        {"color", QStringLiteral("Renk / ayırt edici özellik")},
        {"weightKg", QStringLiteral("Kilo (kg)")},
        {"neutered", QStringLiteral("Kısırlaştırma durumu")},
        {"allergies", QStringLiteral("Alerji / hassasiyet"), true},
        {"chronicConditions", QStringLiteral("Kronik durumlar"), true},
        {"medications", QStringLiteral("Kullandığı ilaçlar"), true},
        {"vaccinationNotes", QStringLiteral("Aşı / takip notları"), true},
        {"lifeStatus", QStringLiteral("Yaşam durumu")},
        {"deathDate", QStringLiteral("Ölüm tarihi")},
        {"deathCause", QStringLiteral("Ölüm nedeni")},
        {"deathNotes", QStringLiteral("Ölüm açıklaması"), true},
        {"notes", QStringLiteral("Genel not"), true},
    };
    return fields;
}

// The chosen text itself is stored, not an index. Reordering the list is therefore harmless, while
// a cause reworded here stays on older cards in its old wording, which the editor adds to its
// choices.
const QStringList &petDeathCauses() {
    static const QStringList causes = {QStringLiteral("Ötanazi"),
                                       QStringLiteral("İleri yaş"),
                                       QStringLiteral("Travma"),
                                       QStringLiteral("Enfeksiyon"),
                                       QStringLiteral("Kanser / neoplazi"),
                                       QStringLiteral("Organ yetmezliği"),
                                       QStringLiteral("Ameliyat sonrası komplikasyon"),
                                       QStringLiteral("Bilinmeyen"),
                                       QStringLiteral("Diğer")};
    return causes;
}

// Tests for "deceased" alone, so an empty or unknown status reads as alive.
QString petLifeStatusLabel(const QString &status) {
    return status == kDeceased ? QStringLiteral("Öldü") : QStringLiteral("Hayatta");
}

QString petDateLabel(const QString &text) {
    const QString trimmed = text.trimmed();
    // Tries a plain ISO date first and the store's own date and time form second. Text that
    // neither can read comes back as it was, so a loosely written date is still shown rather than
    // lost.
    QDate date = QDate::fromString(trimmed, Qt::ISODate);
    if (!date.isValid())
        if (const auto parsed = LocalDateTime::parse(trimmed))
            date = QDate(parsed->year(), parsed->month(), parsed->day());
    if (!date.isValid()) return text;
    // The first arg call fills the day and the month together, the second the year: "2024-03-05"
    // becomes "05.03.2024".
    return QStringLiteral("%1.%2.%3").arg(twoDigits(date.day()), twoDigits(date.month())).arg(date.year());
}

// Empty parts are left out along with their separator, so a pet with a species and a chip but no
// breed reads "Kedi • Çip: 123". With none of the three the result is empty, and buildCard then
// makes no subtitle line.
QString petCardSubtitle(const CustomerLinkedProfile &pet) {
    QStringList parts;
    for (const QString &part :
         {pet.fieldValue(QStringLiteral("species")).trimmed(), pet.fieldValue(QStringLiteral("breed")).trimmed()})
        if (!part.isEmpty()) parts << part;
    const QString chip = pet.fieldValue(QStringLiteral("microchip")).trimmed();
    if (!chip.isEmpty()) parts << QStringLiteral("Çip: ") + chip;
    return parts.join(QStringLiteral(" • "));
}

// ---- Section

VeterinaryProfilesSection::VeterinaryProfilesSection(AppStore &store, const AreaRegistry &areas,
                                                     std::shared_ptr<Customer> customer, bool canEdit, QWidget *parent)
    : QWidget(parent), store_(store), areas_(areas), customer_(std::move(customer)), canEdit_(canEdit) {
    setObjectName(QStringLiteral("petSection"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    connect(&faceOf(store_), &StoreFace::stateChanged, this, [this](const StoreChange &change) {
        // Several changes within one turn of the event loop lead to a single rebuild. It also has
        // to wait because the change may come from a button of a card, as with toggleArchived, and
        // rebuilding at once would replace that card in the middle of its own click. The timer is
        // bound to this section and lapses if the section is destroyed.
        if (!change.touches(Collection::customers) || rebuildPending_) return;
        rebuildPending_ = true;
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    rebuild();
}

void VeterinaryProfilesSection::rebuild() {
    // Cleared before the work, so that a change arriving from here on schedules a rebuild of its
    // own.
    rebuildPending_ = false;
    if (content_) {
        // The old content disappears at once but is deleted from the event loop, since one of its
        // widgets may still be handling an event. Hidden widgets take no room in the layout, so
        // old and new cards don't show side by side.
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget;
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    std::vector<CustomerLinkedProfile> active, archived;
    // Splits the pets in one pass, so each group keeps the order in which the record lists them.
    for (auto &pet : customerLinkedProfiles(*customer_)) (pet.isArchived ? archived : active).push_back(pet);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    const bool compact = screenWidth(this) < 700;
    header->addWidget(textLabel(QStringLiteral("Hayvanlar"), compact ? 16 : 17, QFont::Bold));
    auto *count = kit::pill(QStringLiteral("%1 aktif").arg(active.size()), theme::primary, "activePetCount");
    header->addWidget(count);
    header->addStretch(1);
    if (canEdit_) {
        auto *add = new QPushButton(appIcon(AppIcon::paw, theme::onPrimary), QStringLiteral("Hayvan ekle"));
        add->setObjectName(QStringLiteral("addPet"));
        setButtonKind(add, ButtonKind::filled);
        // No id means a new pet. The handler drops the returned task; a QCoro coroutine starts
        // when called and runs on without it.
        connect(add, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
        header->addWidget(add);
    }
    column->addLayout(header);
    column->addWidget(kit::paragraph(QStringLiteral("Bir hayvan sahibine birden fazla hayvan kartı bağlayabilirsiniz."),
                                     13, theme::mutedText));
    // Looks at the active pets alone: a customer whose pets are all archived sees this box with
    // the archive under it.
    if (active.empty()) {
        auto *empty = kit::cardBox("petEmpty");
        auto *emptyLayout = new QHBoxLayout(empty);
        emptyLayout->setContentsMargins(14, 12, 14, 12);
        emptyLayout->addWidget(kit::iconLabel(appIcon(AppIcon::paw, theme::mutedText), 20));
        emptyLayout->addWidget(kit::paragraph(QStringLiteral("Henüz hayvan kartı yok. İlk hayvanı ekleyebilirsiniz."),
                                              13, theme::mutedText),
                               1);
        column->addWidget(empty);
    }
    for (const auto &pet : active) column->addWidget(buildCard(pet, false));
    if (!archived.empty()) {
        auto *headingLine = new QHBoxLayout;
        headingLine->setSpacing(6);
        auto *icon = kit::iconLabel(appIcon(AppIcon::inventory, theme::mutedText), 18);
        icon->setObjectName(QStringLiteral("petArchiveIcon"));
        headingLine->addWidget(icon);
        headingLine->addWidget(textLabel(QStringLiteral("Arşiv (%1)").arg(archived.size()), 14, QFont::Bold,
                                         theme::mutedText, "petArchiveHeading"));
        headingLine->addStretch(1);
        column->addLayout(headingLine);
        for (const auto &pet : archived) column->addWidget(buildCard(pet, true));
    }
    layout_->addWidget(content_);
}

QWidget *VeterinaryProfilesSection::buildCard(const CustomerLinkedProfile &pet, bool archived) {
    // The id is part of the names of the card and its buttons, which tells the same button of two
    // pets apart.
    const QByteArray key = (QStringLiteral("pet-card-") + pet.id).toUtf8();
    auto *card = kit::cardBox(key.constData());
    card->setProperty("petId", pet.id);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    auto *avatar = new kit::PlainLabel;
    avatar->setObjectName(QStringLiteral("petAvatar"));
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setPixmap(appIconPixmap(archived ? AppIcon::inventory : AppIcon::paw, theme::onPrimaryContainer, 22));
    theme::styleFrame(avatar, theme::primaryContainer, {}, 8);
    top->addWidget(avatar, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(8);
    auto *name = new kit::ElidedLabel(pet.name);
    name->setObjectName(QStringLiteral("petName"));
    name->setFont(theme::font(15, QFont::Bold));
    nameLine->addWidget(name, 1);
    // The two marks are independent: a pet can be deceased, archived or both, and then carries
    // both pills.
    if (lifeStatusOf(pet) == kDeceased)
        nameLine->addWidget(kit::pill(QStringLiteral("ÖLDÜ"), theme::error, "petDeceased"));
    if (archived) nameLine->addWidget(kit::pill(QStringLiteral("ARŞİV"), theme::mutedText, "petArchived"));
    texts->addLayout(nameLine);
    const QString subtitle = petCardSubtitle(pet);
    if (!subtitle.isEmpty()) {
        auto *sub = new kit::ClampedParagraph(subtitle, 2);
        sub->setFont(theme::font(13));
        QPalette palette = sub->palette();
        palette.setColor(QPalette::WindowText, theme::mutedText);
        sub->setPalette(palette);
        sub->setObjectName(QStringLiteral("petSubtitle"));
        texts->addWidget(sub);
    }
    top->addLayout(texts, 1);
    column->addLayout(top);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("petActionBar"));
    auto *flow = new PetActionBarLayout(bar);
    // The handlers capture this copy of the id. The pet reference points into a list that ends
    // with rebuild, long before the first click.
    const QString id = pet.id;
    auto *detail = new BarButton(QStringLiteral("Detay"), QStringLiteral("pet-detail-") + id);
    connect(detail, &QPushButton::clicked, this, [this, id] { openDetails(id); });
    flow->addWidget(detail);
    // One button for each page the other areas registered, in their order. If the key is no longer
    // registered at the click, the loop finds nothing and the click has no effect.
    for (const PetPageSpec &page : areas_.petPages()) {
        auto *button = new BarButton(page.label, QStringLiteral("pet-%1-%2").arg(page.key, id));
        connect(button, &QPushButton::clicked, this, [this, key = page.key, id] {
            // By key: a later registration may have replaced or moved the page.
            for (const PetPageSpec &current : areas_.petPages())
                if (current.key == key) return openPetPage(current, id);
        });
        flow->addWidget(button);
    }
    // Without edit rights the card keeps "Detay" and the registered pages and loses the edit
    // button and the archive menu.
    if (canEdit_) {
        auto *edit = new BarButton(QStringLiteral("Düzenle"), QStringLiteral("pet-edit-") + id);
        connect(edit, &QPushButton::clicked, this, [this, id] { openEditor(id); });
        flow->addWidget(edit);
        auto *more = new QToolButton;
        more->setObjectName(QStringLiteral("pet-more-") + id);
        more->setToolTip(QStringLiteral("Diğer işlemler"));
        more->setText(QStringLiteral("⋮"));
        more->setMinimumSize(32, 32);
        // A cell of the narrow grid is as wide for the menu as for the other buttons.
        more->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        more->setPopupMode(QToolButton::InstantPopup);
        more->setStyleSheet(
            QStringLiteral("QToolButton { font-size: 18px; font-weight: 700; }"
                           "QToolButton::menu-indicator { image: none; width: 0px; }"));
        // The button owns the menu, so the menu goes when the card is replaced; setMenu alone
        // would not take ownership.
        auto *menu = new QMenu(more);
        QAction *toggle = menu->addAction(archived ? QStringLiteral("Arşivden çıkar") : QStringLiteral("Arşive al"));
        connect(toggle, &QAction::triggered, this, [this, id] { toggleArchived(id); });
        more->setMenu(menu);
        flow->addWidget(more);
    }
    column->addWidget(bar);
    // Anywhere outside the bar's buttons: the pet's detail.
    kit::onTap(card, [this, id] { openDetails(id); });
    return card;
}

void VeterinaryProfilesSection::toggleArchived(const QString &profileId) {
    // Reads the present state at the click instead of taking it from the card. A pet that is gone
    // by then is ignored. Nothing is redrawn here; the cards follow when the store reports the
    // change of customers.
    const CustomerLinkedProfile *pet = findPet(*customer_, profileId);
    if (!pet) return;
    // A refusal changes nothing; the menu is offered only to those who may use it.
    setCustomerLinkedProfileArchived(store_, !pet->isArchived, *customer_, profileId);
}

void VeterinaryProfilesSection::openPetPage(const PetPageSpec &page, const QString &profileId) {
    const CustomerLinkedProfile *pet = findPet(*customer_, profileId);
    // Calling an empty function would throw, so a page registered without one is passed over, as
    // is a pet that no longer exists.
    if (!pet || !page.open) return;
    // The customer can belong to another branch than the one now selected. The page is refused
    // then, with a message for four seconds that takes the place of one still showing.
    if (customer_->branchId != faceOf(store_).currentBranchId) {
        hideSnackBar(this);
        showSnackBar(this, QStringLiteral("Hayvan kartı seçili mağazaya ait değil. Önce doğru mağazayı seçin."), 4000);
        return;
    }
    // A copy: the page may change the customer and rebuild this section while it is open.
    const CustomerLinkedProfile shown = *pet;
    page.open(this, store_, customer_, shown);
}

QCoro::Task<> VeterinaryProfilesSection::openEditor(std::optional<QString> profileId) {
    co_await showPetEditor(this, store_, customer_, std::move(profileId));
}

// Passes the section's right to edit along, so the detail offers its "Düzenle" button under the
// same condition as the card.
QCoro::Task<> VeterinaryProfilesSection::openDetails(QString profileId) {
    co_await showPetDetail(this, store_, customer_, std::move(profileId), canEdit_);
}

// ---- Editor

PetProfileEditor::PetProfileEditor(AppStore &store, std::shared_ptr<Customer> customer,
                                   std::optional<QString> profileId, bool wide, bool page, QWidget *parent)
    : QWidget(parent), store_(store), customer_(std::move(customer)), profileId_(std::move(profileId)), wide_(wide) {
    setObjectName(QStringLiteral("petEditor"));
    const CustomerLinkedProfile *pet = profileId_ ? findPet(*customer_, *profileId_) : nullptr;
    // Gives every vocabulary key an entry in values_, also when its text is empty. deceased, save
    // and profileFields read with at(), which throws on a missing key, so they depend on this
    // loop.
    for (const PetField &field : petFieldVocabulary()) {
        const QString key = QString::fromLatin1(field.key);
        QString value;
        if (pet)
            value = key == QLatin1String("name")    ? pet->name
                    : key == QLatin1String("notes") ? pet->notes
                                                    : pet->fieldValue(key);
        // A new pet, or a card without a status, starts as alive, and that value is written with
        // the next save.
        if (key == QLatin1String("lifeStatus") && value.isEmpty()) value = kActive;
        values_[key] = value;
    }
    // Keeps the card as it looked when the form opened, for the store to compare with at saving. A
    // new pet has nothing to compare, so opened_ stays empty.
    if (pet) opened_ = OpenedRecord<CustomerLinkedProfile>{*pet, {}, {}};
    auto *column = new QVBoxLayout(this);
    // The page brings its own margins; in the dialog the editor supplies them.
    column->setContentsMargins(page ? 0 : 18, page ? 0 : 14, page ? 0 : 18, page ? 0 : 14);
    column->setSpacing(10);
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("petEditorBody"));
    formSlot_ = new QVBoxLayout(inner);
    if (page) {
        // The page's title bar names the form and its own body scrolls.
        formSlot_->setContentsMargins(0, 0, 0, 0);
        column->addWidget(inner);
    } else {
        auto *header = new QHBoxLayout;
        header->addWidget(
            textLabel(profileId_ ? QStringLiteral("Hayvan kartını düzenle") : QStringLiteral("Hayvan ekle"), 19,
                      QFont::Bold, theme::onSurface, "petEditorTitle"),
            1);
        auto *close = new QToolButton;
        close->setObjectName(QStringLiteral("petEditorClose"));
        close->setIcon(appIcon(AppIcon::close, theme::mutedText));
        close->setToolTip(QStringLiteral("Kapat"));
        close->setAutoRaise(true);
        connect(close, &QToolButton::clicked, this, [this] {
            // The editor doesn't know whether a dialog or a page holds it. Its host sets onClose
            // after construction, hence the check at each call.
            if (onClose) onClose();
        });
        header->addWidget(close);
        column->addLayout(header);
        column->addWidget(kit::divider());
        auto *scroll = kit::plainScroll("petEditorScroll");
        formSlot_->setContentsMargins(0, 0, 4, 0);
        scroll->setWidget(inner);
        column->addWidget(scroll, 1);
    }
    error_ = textLabel(QString(), 13, QFont::DemiBold, theme::error, "petEditorError");
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"));
    cancel->setObjectName(QStringLiteral("petEditorCancel"));
    setButtonKind(cancel, ButtonKind::outlined);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    auto *saveButton = new QPushButton(QStringLiteral("Kaydet"));
    saveButton->setObjectName(QStringLiteral("petEditorSave"));
    setButtonKind(saveButton, ButtonKind::filled);
    connect(saveButton, &QPushButton::clicked, this, [this] {
        // An empty answer from save means stored, and then the form closes. After a refusal, or
        // while the conflict question is open, it stays with the typed text in it.
        if (!save() && onClose) onClose();
    });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(saveButton, 1);
    column->addLayout(buttons);
    // Comes last because buildForm needs both the filled values_ and formSlot_.
    buildForm();
}

bool PetProfileEditor::deceased() const { return values_.at(QStringLiteral("lifeStatus")) == kDeceased; }

// Unlike the at() calls elsewhere, an unknown key gives empty text here instead of an exception.
QString PetProfileEditor::value(const QString &key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? QString() : found->second;
}

void PetProfileEditor::setValue(const QString &key, const QString &value) {
    values_[key] = value;
    // The status decides which inputs exist, so the form is built anew for this key alone. Any
    // other key changes just values_, and an input already on screen keeps its old text.
    if (key == QLatin1String("lifeStatus")) {
        // Back to alive wipes the three death values, so the next save writes them empty. Choosing
        // "Öldü" again starts with blank fields.
        if (value != kDeceased)
            for (const char *death : {"deathDate", "deathCause", "deathNotes"})
                values_[QString::fromLatin1(death)].clear();
        buildForm();
    }
}

// Inputs are filled from values_ and write back to it with each edit by the user. That makes the
// form disposable: it can be replaced at any moment without losing what was typed.
void PetProfileEditor::buildForm() {
    if (form_) {
        // Deleted later, not here, because the change that calls for a new form can come from one
        // of the old form's own inputs.
        form_->hide();
        form_->deleteLater();
    }
    form_ = new QWidget;
    form_->setObjectName(QStringLiteral("petForm"));
    auto *column = new QVBoxLayout(form_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    auto *shortGrid = new QGridLayout;
    shortGrid->setHorizontalSpacing(12);
    shortGrid->setVerticalSpacing(9);
    column->addLayout(shortGrid);
    if (wide_) column->addSpacing(1);
    int shortIndex = 0;
    const bool showDeath = deceased();
    for (const PetField &field : petFieldVocabulary()) {
        const QString key = QString::fromLatin1(field.key);
        // Skipped before shortIndex moves on, so hidden death fields leave no hole in the grid.
        if (isDeathKey(key) && !showDeath) continue;
        QWidget *input = nullptr;
        if (key == QLatin1String("lifeStatus")) {
            auto *combo = new QComboBox;
            combo->setMinimumHeight(36);
            combo->addItem(QStringLiteral("Hayatta"), kActive);
            combo->addItem(QStringLiteral("Öldü"), kDeceased);
            combo->setCurrentIndex(showDeath ? 1 : 0);
            // activated reports the user's choice and not setCurrentIndex, so filling the box
            // starts nothing. setValue replaces the form this box belongs to, so it waits for the
            // box to finish its signal, and the choice is copied because the box may be gone by
            // then.
            connect(combo, &QComboBox::activated, this, [this, combo] {
                const QString chosen = combo->currentData().toString();
                QTimer::singleShot(0, this, [this, chosen] { setValue(QStringLiteral("lifeStatus"), chosen); });
            });
            input = combo;
        } else if (key == QLatin1String("deathCause")) {
            auto *combo = new QComboBox;
            combo->setMinimumHeight(36);
            QStringList causes = petDeathCauses();
            const QString current = values_[key].trimmed();
            // A stored cause outside the list joins it as an extra choice; otherwise the box could
            // not show it. "Zehirlenme" would become the tenth entry, index 9. With no cause
            // stored the index is -1, so the box looks empty and no cause is saved by mere
            // default.
            if (!current.isEmpty() && !causes.contains(current)) causes << current;
            combo->addItems(causes);
            combo->setCurrentIndex(current.isEmpty() ? -1 : causes.indexOf(current));
            connect(combo, &QComboBox::textActivated, this,
                    [this](const QString &text) { values_[QStringLiteral("deathCause")] = text; });
            input = combo;
        } else if (key == QLatin1String("deathDate")) {
            // A button instead of a text field, so a new date can come only from the picker, which
            // writes it in one fixed form. A date stored before is shown just as it is written.
            auto *button = new QPushButton(values_[key].isEmpty() ? QStringLiteral("Tarih seçin") : values_[key]);
            setButtonKind(button, ButtonKind::outlined);
            button->setIcon(pickerGlyph(PickerGlyph::calendar, theme::mutedText));
            connect(button, &QPushButton::clicked, this, [this] { pickDeathDate(); });
            input = button;
        } else if (field.multiline) {
            auto *text = multiLineField(values_[key], 2, 4);
            connect(text, &QPlainTextEdit::textChanged, this,
                    [this, key, text] { values_[key] = text->toPlainText(); });
            input = text;
        } else {
            auto *line = new QLineEdit(values_[key]);
            // The hint merely suggests a number keyboard and keeps no letter out; the check of the
            // weight is in save.
            if (key == QLatin1String("weightKg")) line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            connect(line, &QLineEdit::textEdited, this, [this, key](const QString &text) { values_[key] = text; });
            input = line;
        }
        input->setObjectName(QStringLiteral("pet-field-") + key);
        auto *box = new QWidget;
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->setSpacing(3);
        boxLayout->addWidget(textLabel(field.label, 12, QFont::Medium, theme::mutedText));
        boxLayout->addWidget(input);
        if (field.multiline) {
            column->addWidget(box);
        } else if (wide_) {
            shortGrid->addWidget(box, shortIndex / 2, shortIndex % 2);
            ++shortIndex;
        } else {
            shortGrid->addWidget(box, shortIndex++, 0);
        }
    }
    column->addStretch(1);
    formSlot_->addWidget(form_);
}

// Name and notes are left out because the store calls take them as separate arguments. Hidden
// death fields are included, and that is how clearing them in the form reaches the stored card.
OrderedTextMap PetProfileEditor::profileFields() const {
    OrderedTextMap fields;
    for (const PetField &field : petFieldVocabulary()) {
        const QString key = QString::fromLatin1(field.key);
        if (key == QLatin1String("name") || key == QLatin1String("notes")) continue;
        fields.emplace_back(key, values_.at(key));
    }
    return fields;
}

// Returns nothing when the card was stored, else the reason for the refusal. The checks run in
// order, name, weight, store, and the first to object wins, so the store is not asked while the
// form itself has an error.
std::optional<QString> PetProfileEditor::save() {
    const QString name = values_.at(QStringLiteral("name")).trimmed();
    std::optional<QString> refusal;
    // A weight kept unchanged from an older card is not asked again, so the rest of that card stays editable.
    const QString weight = values_.at(QStringLiteral("weightKg"));
    const CustomerLinkedProfile *stored = profileId_ ? customer_->linkedProfile(*profileId_) : nullptr;
    // Compares the raw text, so even an added space makes the weight count as changed and puts it
    // to the check. For a new pet there is no stored card and the weight is always checked.
    const bool weightKept = stored && stored->fieldValue(QStringLiteral("weightKg")) == weight;
    const std::optional<QString> weightRefusal = weightKept ? std::nullopt : petWeightRefusal(weight);
    // Runs before the name is judged, so the weight field shows its mark even if the message
    // speaks of the missing name, and loses it as soon as the weight passes.
    if (auto *weight = findChild<QLineEdit *>(QStringLiteral("pet-field-weightKg")))
        markFieldError(weight, weightRefusal.has_value());
    if (name.isEmpty())
        refusal = QStringLiteral("Hayvan adını girin.");
    else if (weightRefusal)
        refusal = weightRefusal;
    else if (profileId_)
        refusal =
            updateCustomerLinkedProfile(store_, *customer_, profileFields(), name, values_.at(QStringLiteral("notes")),
                                        *profileId_, opened_ ? &*opened_ : nullptr);
    else
        refusal =
            addCustomerLinkedProfile(store_, *customer_, profileFields(), name, values_.at(QStringLiteral("notes")));
    // A conflict is answered with a question instead of the error line. The question goes on by
    // itself after the return, and returning the refusal keeps the save button from closing the
    // form meanwhile.
    if (refusal == kEditConflictText) {
        auto task = askToReplaceOtherDesk();
        return refusal;
    }
    kit::showRefusal(error_, refusal);
    return refusal;
}

QCoro::Task<> PetProfileEditor::askToReplaceOtherDesk() {
    QPointer<PetProfileEditor> self = this;
    // Turns the names of the fields in conflict into their labels: "fields/weightKg" loses its 7
    // leading characters and becomes "Kilo (kg)", while "name" is looked up as it stands. A name
    // outside the vocabulary yields empty text.
    const QStringList fields = toldFields(opened_->conflicts, [](const QString &name) {
        const QString key = name.startsWith(QLatin1String("fields/")) ? name.mid(7) : name;
        for (const PetField &field : petFieldVocabulary())
            if (key == QLatin1String(field.key)) return field.label;
        return QString();
    });
    const QString pet = opened_->opened.name;
    const bool replace = co_await confirmReplacingOtherDesk(this, QStringLiteral("“%1” hayvan kartı").arg(pet), fields);
    // The editor may have been destroyed while the question was open, so self is tested before any
    // member is touched. A "no" leaves the form open with its text, and nothing is stored.
    if (!self || !replace) co_return;
    // Records the conflicts as accepted and saves again. If that save meets a conflict as well, it
    // asks once more, so the form closes only after a save that went through.
    opened_->agreed += opened_->conflicts;
    if (!save() && onClose) onClose();
}

QCoro::Task<> PetProfileEditor::pickDeathDate() {
    QPointer<PetProfileEditor> self = this;
    const LocalDateTime now = LocalDateTime::now();
    const LocalDateTime first(2000, 1, 1);
    const std::optional<LocalDateTime> stored = LocalDateTime::parse(values_[QStringLiteral("deathDate")].trimmed());
    // The picker must open on a day within its range, from 1 January 2000 to now. A stored
    // 1998-05-01 opens on the first day, a date in the future on today, and a missing or
    // unreadable one on today too.
    LocalDateTime initial = stored.value_or(now);
    if (initial < first) initial = first;
    if (now < initial) initial = now;
    const std::optional<LocalDateTime> picked = co_await showCompactDatePicker(this, first, initial, now);
    // Nothing picked leaves the old date; an editor that is gone must not be touched.
    if (!self || !picked) co_return;
    // Written as year, month and day with leading zeros, such as "2024-03-05", the ISO form that
    // petDateLabel tries first.
    values_[QStringLiteral("deathDate")] = QStringLiteral("%1-%2-%3")
                                               .arg(picked->year(), 4, 10, QLatin1Char('0'))
                                               .arg(twoDigits(picked->month()), twoDigits(picked->day()));
    // Shows the new date on the button. The other inputs come back with their typed text from
    // values_.
    buildForm();
}

namespace {

// The editor as a full page (narrow windows): the title bar names it, "Kapat" leaves it unsaved.
class PetEditorPage : public ClinicalPage {
public:
    PetEditorPage(AppStore &store, std::shared_ptr<Customer> customer, std::optional<QString> profileId)
        : ClinicalPage(store, QStringLiteral("petEditorPage")), adding_(!profileId) {
        // Made once here and not in build, so that typed text survives when the page builds its
        // body again. The customer and the id are moved away at this point; adding_ took its
        // answer from the id before that.
        editor_ = new PetProfileEditor(store, std::move(customer), std::move(profileId), false, true, this);
        editor_->onClose = [this] { leave(); };
    }

protected:
    void build() override {
        // The form and its typed values outlive a build.
        editor_->setParent(this);
        QVBoxLayout *column =
            beginBody(adding_ ? QStringLiteral("Hayvan ekle") : QStringLiteral("Hayvan kartını düzenle"));
        column->addWidget(editor_);
        // Changing the parent hides a widget, so the editor has to be shown again after each
        // build.
        editor_->show();
        column->addStretch(1);
    }

private:
    PetProfileEditor *editor_;
    bool adding_;
};

}  // namespace

QCoro::Task<> showPetEditorPage(QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                                std::optional<QString> profileId) {
    co_await openClinicalPage(context, new PetEditorPage(store, std::move(customer), std::move(profileId)));
}

// Measures the program's window, not the dialog that context may sit in. showPetDetail uses the
// same 700 px, so detail and editor normally open in the same style.
QCoro::Task<> showPetEditor(QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                            std::optional<QString> profileId) {
    if (screenWidth(context) >= 700)
        co_await showPetEditorDialog(context, store, std::move(customer), std::move(profileId));
    else
        co_await showPetEditorPage(context, store, std::move(customer), std::move(profileId));
}

QCoro::Task<> showPetEditorDialog(QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                                  std::optional<QString> profileId) {
    const QWidget *window = context->window();
    // The form gets its two columns from 900 px of program window; between 700 and 900 the dialog
    // has one column.
    auto *editor =
        new PetProfileEditor(store, std::move(customer), std::move(profileId), screenWidth(context) >= 900, false);
    // Takes the window less 80 px within fixed bounds: a window 700 high gives 620, one of 1000
    // stops at 640 and one of 400 at 360. The width works the same way between 300 and 940.
    editor->setMinimumHeight(std::min(640, std::max(360, window->height() - 80)));
    editor->setMinimumWidth(std::min(940, std::max(300, window->width() - 80)));
    QPointer<KeyboardSafeDialog> dialog =
        new KeyboardSafeDialog(new CompactFormScope(editor), 980, std::nullopt, Qt::AlignCenter, context->window());
    dialog->setObjectName(QStringLiteral("petEditorDialog"));
    dismissOnOutsideTap(dialog);
    closeWithOwner(dialog, context);
    // Set before the dialog is shown, since the buttons of the form close it through this
    // callback. The editor sits inside the dialog, which is why a plain pointer is enough here.
    editor->onClose = [target = dialog.data()] { target->accept(); };
    co_await showDialogAndWait(dialog.data());
    // The dialog closes with its owner and may be destroyed during the wait; the QPointer is null
    // then and there is nothing left to delete.
    if (dialog) dialog->deleteLater();
    co_await waitForDialogRouteToSettle();
}

namespace {

// Shared by the dialog and the page. An empty edit function means no "Düzenle" button, so the
// caller settles the right to edit by what it passes.
QWidget *petDetailContent(const CustomerLinkedProfile &pet, bool compact, const std::function<void()> &edit) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("petDetail"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(kit::iconLabel(appIcon(AppIcon::paw, theme::primary), 28), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(textLabel(pet.name, 20, QFont::Bold, theme::onSurface, "petDetailName"));
    QStringList parts;
    for (const QString &part :
         {pet.fieldValue(QStringLiteral("species")).trimmed(), pet.fieldValue(QStringLiteral("breed")).trimmed()})
        if (!part.isEmpty()) parts << part;
    auto *subtitleLine = new QHBoxLayout;
    subtitleLine->addWidget(
        textLabel(parts.isEmpty() ? QStringLiteral("Hayvan profili") : parts.join(QStringLiteral(" • ")), 13,
                  QFont::Normal, theme::mutedText, "petDetailSubtitle"));
    if (pet.isArchived) subtitleLine->addWidget(kit::pill(QStringLiteral("Arşivde"), theme::mutedText, "petArchived"));
    subtitleLine->addStretch(1);
    titles->addLayout(subtitleLine);
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addSpacing(10);
    column->addWidget(kit::divider());
    column->addSpacing(6);
    const bool deceased = lifeStatusOf(pet) == kDeceased;
    for (const PetField &field : petFieldVocabulary()) {
        const QString key = QString::fromLatin1(field.key);
        // The name already stands in the header, and the death rows make sense only for a deceased
        // pet.
        if (key == QLatin1String("name") || (isDeathKey(key) && !deceased)) continue;
        QString value = key == QLatin1String("notes")        ? pet.notes
                        : key == QLatin1String("lifeStatus") ? petLifeStatusLabel(lifeStatusOf(pet))
                        : key == QLatin1String("deathDate")  ? petDateLabel(pet.fieldValue(key))
                                                             : pet.fieldValue(key);
        value = value.trimmed();
        // Empty fields keep their row with a placeholder, so the reader sees that a value is
        // missing and not that the field doesn't exist.
        if (value.isEmpty()) value = QStringLiteral("Belirtilmedi");
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("petDetailRow"));
        // The rows share one object name; this property tells them apart.
        row->setProperty("key", key);
        auto *label = textLabel(field.label, compact ? 12 : 13, QFont::Bold, theme::onSurface, "petDetailLabel");
        auto *text = kit::paragraph(value, 13);
        text->setObjectName(QStringLiteral("petDetailValue"));
        // Narrow pages set the label above its value; the dialog sets them side by side, with
        // labels of one fixed width so that the values line up.
        if (compact) {
            auto *rowLayout = new QVBoxLayout(row);
            rowLayout->setContentsMargins(0, 5, 0, 5);
            rowLayout->setSpacing(2);
            rowLayout->addWidget(label);
            rowLayout->addWidget(text);
        } else {
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 5, 0, 5);
            label->setFixedWidth(190);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            rowLayout->addWidget(label, 0, Qt::AlignTop);
            rowLayout->addWidget(text, 1, Qt::AlignTop);
        }
        column->addWidget(row);
    }
    if (edit) {
        column->addSpacing(10);
        auto *button = new QPushButton(QStringLiteral("Düzenle"));
        button->setObjectName(QStringLiteral("petDetailEdit"));
        setButtonKind(button, ButtonKind::filled);
        if (!compact) button->setFixedWidth(180);
        QObject::connect(button, &QPushButton::clicked, button, edit);
        // The empty alignment stretches the button over the full width on the page; in the dialog
        // it stays 180 px wide at the left.
        column->addWidget(button, 0, compact ? Qt::Alignment() : Qt::AlignLeft);
    }
    return content;
}

}  // namespace

QCoro::Task<> showPetDetailDialog(QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                                  QString profileId, bool canEdit) {
    const CustomerLinkedProfile *pet = customer->linkedProfile(profileId);
    // A pet that no longer exists opens nothing. The pointer is used only up to the building of
    // the content, before the first wait.
    if (!pet) co_return;
    QPointer<QWidget> owner = context;
    bool editAfter = false;
    QPointer<KeyboardStableAlertDialog> dialog;
    std::function<void()> edit;
    if (canEdit)
        edit = [&editAfter, &dialog] {
            editAfter = true;
            if (dialog) dialog->accept();
        };
    auto *scroll = kit::plainScroll("petDetailScroll");
    auto *content = petDetailContent(*pet, false, edit);
    scroll->setWidget(content);
    // The window less 100 px, but between 280 and 740: a 600 px window gives 500. The height is
    // the window less 200 px, between 240 and 560.
    scroll->setMinimumWidth(std::min(740, std::max(280, context->window()->width() - 100)));
    scroll->setMinimumHeight(std::min(560, std::max(240, context->window()->height() - 200)));
    auto *close = new QPushButton(QStringLiteral("Kapat"));
    close->setObjectName(QStringLiteral("petDetailClose"));
    setButtonKind(close, ButtonKind::text);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Hayvan detayı");
    options.content = new CompactFormScope(scroll);
    options.actions = {close};
    options.maxSize = QSize(820, 100000);
    dialog = new KeyboardStableAlertDialog(std::move(options), context->window());
    dialog->setObjectName(QStringLiteral("petDetailDialog"));
    dismissOnOutsideTap(dialog);
    closeWithOwner(dialog, context);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    co_await showDialogAndWait(dialog.data());
    if (dialog) dialog->deleteLater();
    co_await waitForDialogRouteToSettle();
    // Only "Düzenle" sets editAfter; every other way of closing ends here. The owner may have gone
    // during the waits. showPetEditor measures the window again, so one made narrow in the
    // meantime gets the page.
    if (editAfter && owner) co_await showPetEditor(owner, store, std::move(customer), std::move(profileId));
}

namespace {

// The detail as a full page (narrow windows); its "Düzenle" opens the editor over it and the page shows the pet
// again when the editor saved.
class PetDetailPage : public ClinicalPage {
public:
    PetDetailPage(AppStore &store, std::shared_ptr<Customer> customer, const CustomerLinkedProfile &pet, bool canEdit)
        : ClinicalPage(store, QStringLiteral("petDetailPage")),
          customer_(std::move(customer)),
          pet_(pet),
          canEdit_(canEdit) {
        // Makes the page follow changes of customers, among them a save from the editor opened
        // over it.
        followStore({Collection::customers});
    }

protected:
    void build() override {
        // A pet removed on another device keeps its last look.
        if (const CustomerLinkedProfile *current = customer_->linkedProfile(pet_.id)) pet_ = *current;
        QVBoxLayout *column = beginBody(QStringLiteral("Hayvan detayı"));
        std::function<void()> edit;
        // The id is taken from pet_ at the click. The local task ends with the handler while the
        // editor it started runs on.
        if (canEdit_) edit = [this] { auto task = showPetEditor(this, store_, customer_, pet_.id); };
        column->addWidget(petDetailContent(pet_, true, edit));
        column->addStretch(1);
    }

private:
    std::shared_ptr<Customer> customer_;
    // The page's own copy, refreshed by build as long as the customer still has the pet. A pointer
    // into the record could dangle once the pet is removed.
    CustomerLinkedProfile pet_;
    bool canEdit_;
};

}  // namespace

QCoro::Task<> showPetDetailPage(QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                                QString profileId, bool canEdit) {
    const CustomerLinkedProfile *pet = customer->linkedProfile(profileId);
    if (!pet) co_return;
    // Moving customer hands over the shared pointer and leaves the record where it is, so *pet
    // stays valid until the page has made its copy.
    co_await openClinicalPage(context, new PetDetailPage(store, std::move(customer), *pet, canEdit));
}

QCoro::Task<> showPetDetail(QWidget *context, AppStore &store, std::shared_ptr<Customer> customer, QString profileId,
                            bool canEdit) {
    if (screenWidth(context) >= 700)
        co_await showPetDetailDialog(context, store, std::move(customer), std::move(profileId), canEdit);
    else
        co_await showPetDetailPage(context, store, std::move(customer), std::move(profileId), canEdit);
}
