#include "shared/staff_picker_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/records/business.h"
#include "core/rules/text_folding.h"
#include "core/store/store_face.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"

namespace {

QString searchTextOf(const StaffMember &member) {
    return simpleLower(QStringList{member.name, member.title, member.phone}.join(QLatin1Char(' ')));
}

}  // namespace

std::vector<std::shared_ptr<StaffMember>> activeStaffOfBranch(const StoreFace &store, const QString &branchId) {
    std::vector<std::shared_ptr<StaffMember>> members;
    for (const auto &member : store.staff)
        if (member->isActive && member->branchIds.contains(branchId)) members.push_back(member);
    return members;
}

StaffPickerPage::StaffPickerPage(AppStore &store, std::vector<std::shared_ptr<StaffMember>> members,
                                 StaffPickerTexts texts)
    : ClinicalPage(store, QStringLiteral("staffPickerPage")), members_(std::move(members)), texts_(std::move(texts)) {
    // By name as the characters' codes order them (capitals first).
    std::stable_sort(members_.begin(), members_.end(), [](const auto &a, const auto &b) { return a->name < b->name; });
    search_ = clinicalSearchField(texts_.searchLabel, texts_.hint.isEmpty() ? texts_.searchLabel : texts_.hint,
                                  "staffPickerSearch");
    search_->setParent(this);
    search_->installEventFilter(this);
    // Only the list follows the search: the field keeps its focus and cursor.
    connect(search_, &QLineEdit::textChanged, this, [this] { fillList(); });
}

std::vector<std::shared_ptr<StaffMember>> StaffPickerPage::shown() const {
    const QString query = simpleLower(search_->text().trimmed());
    std::vector<std::shared_ptr<StaffMember>> shown;
    for (const auto &member : members_)
        if (query.isEmpty() || searchTextOf(*member).contains(query)) shown.push_back(member);
    return shown;
}

void StaffPickerPage::choose(const QString &staffId) { finish(staffId); }

void StaffPickerPage::build() {
    search_->setParent(this);
    QVBoxLayout *column = beginBody(texts_.title);
    // With a hint in the field, the label stands above it.
    if (texts_.hint.isEmpty()) {
        column->addWidget(search_);
    } else {
        QWidget *labelled = kit::labelled(texts_.searchLabel, search_);
        labelled->setObjectName(QStringLiteral("staffPickerSearchBox"));
        column->addWidget(labelled);
    }
    search_->show();
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("staffPickerList"));
    auto *rows = new QVBoxLayout(list_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    column->addWidget(list_, 1);
    fillList();
}

void StaffPickerPage::fillList() {
    auto *rows = static_cast<QVBoxLayout *>(list_->layout());
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const auto members = shown();
    if (members.empty()) {
        rows->addSpacing(40);
        auto *empty = kit::paragraph(texts_.empty, 14, theme::mutedText);
        empty->setObjectName(QStringLiteral("staffPickerEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        rows->addWidget(empty);
    }
    bool first = true;
    for (const auto &member : members) {
        if (!first) rows->addWidget(kit::divider());
        first = false;
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("staffPickerRow"));
        row->setProperty("staffId", member->id);
        row->setCursor(Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 10, 8, 10);
        line->setSpacing(12);
        line->addWidget(kit::iconLabel(appIcon(AppIcon::badge, theme::primary), 22));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *name = new kit::ElidedLabel(member->name);
        name->setObjectName(QStringLiteral("staffPickerName"));
        name->setFont(theme::font(14, QFont::ExtraBold));
        kit::keepMarksVisible(name);
        texts->addWidget(name);
        if (const QString title = member->title.trimmed(); !title.isEmpty())
            texts->addWidget(kit::textLabel(title, 12.5, QFont::Normal, theme::mutedText, "staffPickerTitle"));
        line->addLayout(texts, 1);
        line->addWidget(kit::iconLabel(lineIcon(LineIcon::chevronRight, theme::mutedText), 20));
        kit::onTap(row, [this, id = member->id] { choose(id); });
        rows->addWidget(row);
    }
    rows->addStretch(1);
}

bool StaffPickerPage::eventFilter(QObject *watched, QEvent *event) {
    // The whole search is selected on focus, so typing replaces it.
    if (watched == search_ && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, search_, [field = search_] { field->selectAll(); });
    return ClinicalPage::eventFilter(watched, event);
}

void StaffPickerPage::showEvent(QShowEvent *event) {
    ClinicalPage::showEvent(event);
    search_->setFocus();
}

QCoro::Task<std::shared_ptr<StaffMember>> pickStaffOnPage(QWidget *context, AppStore &store,
                                                          std::vector<std::shared_ptr<StaffMember>> members,
                                                          StaffPickerTexts texts) {
    const std::vector<std::shared_ptr<StaffMember>> offered = members;
    auto *page = new StaffPickerPage(store, std::move(members), std::move(texts));
    const QVariant result = co_await openClinicalPage(context, page);
    const QString id = result.toString();
    for (const auto &member : offered)
        if (!id.isEmpty() && member->id == id) co_return member;
    co_return std::shared_ptr<StaffMember>();
}
