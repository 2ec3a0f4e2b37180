/*
 * Builds the widget that shows one loyalty point movement: a coloured icon, the elided description
 * over its time, and the signed points. Nothing is kept after the call; the row is a snapshot of
 * the transaction it was given.
 */
#include "shared/loyalty_movement_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/records/appointment.h"
#include "core/rules/formatters.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"

namespace kit {

QString signedPoints(int points) {
    // QString::number writes the minus itself, so 5 gives "+5", 0 gives "0" and -5 gives "-5".
    return points >= 1 ? QStringLiteral("+") + QString::number(points) : QString::number(points);
}

QWidget *loyaltyMovementRow(const LoyaltyTransaction &transaction, bool dense) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("movementRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(dense ? 12 : 16, dense ? 6 : 10, dense ? 12 : 16, dense ? 6 : 10);
    layout->setSpacing(12);
    // Zero points count as taken: such a row shows the remove icon in the error colour.
    const bool taken = transaction.points <= 0;
    layout->addWidget(kit::iconLabel(
        lineIcon(taken ? LineIcon::remove : LineIcon::add, taken ? theme::error : theme::success), dense ? 18 : 22));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *description = new kit::ElidedLabel(transaction.description);
    description->setObjectName(QStringLiteral("movementDescription"));
    texts->addWidget(description);
    texts->addWidget(
        kit::textLabel(formatDateTime(transaction.createdAt), 12, QFont::Normal, theme::mutedText, "movementTime"));
    // The stretch of 1 gives the texts the spare width, which pushes the points to the right edge.
    layout->addLayout(texts, 1);
    layout->addWidget(
        kit::textLabel(signedPoints(transaction.points), 14, QFont::Black, theme::onSurface, "movementPoints"));
    return row;
}

}  // namespace kit
