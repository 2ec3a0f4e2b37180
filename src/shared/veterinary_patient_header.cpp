#include "shared/veterinary_patient_header.h"

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>

#include "core/records/customer.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"

QString veterinaryPatientDetailLine(const Customer &owner, const CustomerLinkedProfile &pet) {
    QStringList parts;
    for (const char *key : {"species", "breed"}) {
        const QString value = pet.fieldValue(QString::fromLatin1(key)).trimmed();
        if (!value.isEmpty()) parts << value;
    }
    parts << QStringLiteral("Sahip: ") + owner.name;
    const QString chip = pet.fieldValue(QStringLiteral("microchip")).trimmed();
    if (!chip.isEmpty()) parts << QStringLiteral("Çip: ") + chip;
    return parts.join(QStringLiteral(" • "));
}

VeterinaryPatientHeader::VeterinaryPatientHeader(const Customer &owner, const CustomerLinkedProfile &pet,
                                                 const QString &branchName, bool branchMismatch, QWidget *trailing,
                                                 QWidget *parent)
    : QFrame(parent), hasTrailing_(trailing != nullptr) {
    setObjectName(QStringLiteral("patientHeader"));
    const QColor border = branchMismatch ? theme::dangerTone.text : palette().color(QPalette::Mid);
    theme::styleFrame(this, theme::surface, border, 8);

    patient_ = new QWidget(this);
    auto *patientRow = new QHBoxLayout(patient_);
    patientRow->setContentsMargins(0, 0, 0, 0);
    patientRow->setSpacing(10);
    auto *icon = new kit::PlainLabel(patient_);
    icon->setObjectName(QStringLiteral("patientIcon"));
    icon->setPixmap(appIconPixmap(AppIcon::paw, theme::primary, 28));
    patientRow->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *name = new kit::PlainLabel(pet.name, patient_);
    QFont nameFont = name->font();
    nameFont.setPixelSize(16);
    nameFont.setWeight(QFont::Black);
    name->setFont(nameFont);
    texts->addWidget(name);
    detail_ = new kit::PlainLabel(veterinaryPatientDetailLine(owner, pet), patient_);
    detail_->setWordWrap(true);
    QFont small = detail_->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    detail_->setFont(small);
    // At most two lines.
    detail_->setMaximumHeight(QFontMetrics(small).lineSpacing() * 2 + 2);
    texts->addWidget(detail_);
    patientRow->addLayout(texts, 1);

    const QString branch = branchName.trimmed();
    if (trailing || !branch.isEmpty()) {
        side_ = new QWidget(this);
        auto *sideRow = new QHBoxLayout(side_);
        sideRow->setContentsMargins(0, 0, 0, 0);
        sideRow->setSpacing(8);
        if (trailing) sideRow->addWidget(trailing);
        if (!branch.isEmpty()) {
            auto *chip = new QFrame(side_);
            chip->setObjectName(QStringLiteral("branchChip"));
            theme::styleFrame(chip, theme::surface, palette().color(QPalette::Mid), 2);
            auto *chipRow = new QHBoxLayout(chip);
            chipRow->setContentsMargins(6, 2, 6, 2);
            chipRow->setSpacing(4);
            auto *store = new kit::PlainLabel(chip);
            store->setObjectName(QStringLiteral("branchChipIcon"));
            store->setPixmap(appIconPixmap(AppIcon::storefront, theme::mutedText, 15));
            chipRow->addWidget(store);
            auto *name = new kit::PlainLabel(branch, chip);
            name->setObjectName(QStringLiteral("branchChipText"));
            chipRow->addWidget(name);
            sideRow->addWidget(chip);
        }
    }

    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(12, 10, 12, 10);
    layout_->addWidget(patient_, 1);
    if (side_) layout_->addWidget(side_, 0, Qt::AlignRight | Qt::AlignVCenter);
    arrange(width());
}

void VeterinaryPatientHeader::arrange(int width) {
    const int available = width - 24;
    singleRow_ = side_ && available >= (hasTrailing_ ? 900 : 620);
    layout_->setDirection(singleRow_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    layout_->setSpacing(singleRow_ ? 8 : 6);
}

void VeterinaryPatientHeader::resizeEvent(QResizeEvent *event) {
    arrange(event->size().width());
    QFrame::resizeEvent(event);
}
