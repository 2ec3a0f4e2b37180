#pragma once

#include <qcoro/qcorotask.h>

#include <QIcon>
#include <QString>
#include <functional>

class QDialog;
class QVBoxLayout;
class QWidget;

// The frame of the banking page's panel dialogs (account detail, movement history): a header with an icon,
// a title, an optional subtitle and a close button over a body the caller fills and may rebuild.
struct BankingPanel {
    QWidget *panel = nullptr;
    QVBoxLayout *body = nullptr;
    QDialog *dialog = nullptr;
};

// Builds the frame and hands it to `fill` before it shows; completes once it has closed and settled.
QCoro::Task<> showBankingPanelDialog(QWidget *context, QString objectName, QIcon icon, QString title, QString subtitle,
                                     int maxWidth, int maxHeight, std::function<void(BankingPanel)> fill);
