/*
 * Two dialogs that create a customer, one with the full form and one with just name, phone and
 * group. Each builds its form, connects its buttons in a wire function and suspends until the
 * dialog ends. The save handler checks the required fields, calls addCustomer and puts the result
 * in a local of the suspended coroutine, which returns it afterwards. A refused save leaves the
 * dialog open, and closing without saving returns null.
 */
#include "modules/customers/customer_add_dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/records/customer.h"
#include "core/store/app_store_customers.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/dialog_barrier.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/customers/customer_widgets.h"

namespace {

const QString kNameAndPhoneRequired = QStringLiteral("Ad soyad ve telefon zorunludur.");

using kit::labelled;

// The field has no parent until it is put into a form. Both dialogs use the names customerName and
// customerPhone, so a lookup by object name should start from the form it means.
QLineEdit *lineField(const char *objectName, const QString &hint = {}) {
    auto *field = new QLineEdit;
    field->setObjectName(QLatin1String(objectName));
    field->setPlaceholderText(hint);
    return field;
}

// Two fields side by side where the content is wide enough, else one above the other.
void addPair(QGridLayout *grid, int row, QWidget *left, QWidget *right, bool sideBySide) {
    // Side by side the pair takes one grid row; stacked, each field spans both columns and the
    // pair takes row and row + 1. The caller must move its row counter on by the same 1 or 2, or
    // the next widgets overlap.
    if (sideBySide) {
        grid->addWidget(left, row, 0);
        grid->addWidget(right, row, 1);
    } else {
        grid->addWidget(left, row, 0, 1, 2);
        grid->addWidget(right, row + 1, 0, 1, 2);
    }
}

// Starts hidden, so it takes no room in the form until there is a refusal to show. The boxed style
// selects the label by its object name, so the name and the selector must change together.
QLabel *errorBox(bool boxed) {
    auto *error = kit::textLabel(QString(), 13, boxed ? QFont::Bold : QFont::Normal,
                                 boxed ? theme::errorNotice.text : theme::error, "customerFormError");
    error->setWordWrap(true);
    if (boxed)
        error->setStyleSheet(QStringLiteral("QLabel#customerFormError { background: %1; border-radius: 8px;"
                                            " padding: 10px; }")
                                 .arg(theme::rgba(theme::errorNotice.fill)));
    error->hide();
    return error;
}

}  // namespace

QCoro::Task<std::shared_ptr<Customer>> showAddCustomerDialog(QWidget *context, AppStore &store) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("addCustomerForm"));
    // Leaves 80 px of the window free, within 280 to 580 px: a window of 1000 gives 580, one of
    // 500 gives 420 and one of 300 gives 280. Pairs stand side by side from a window width of 600.
    // This is worked out once, on opening.
    const int width = std::min(580, std::max(280, context->window()->width() - 80));
    content->setFixedWidth(width);
    const bool sideBySide = width >= 520;
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    auto *name = lineField("customerName");
    auto *phone = lineField("customerPhone");
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    auto *email = lineField("customerEmail");
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    auto *group = customerui::groupCombo(CustomerGroup::standard, "customerGroup");
    auto *source = customerui::sourceCombo(QStringLiteral("Belirtilmedi"), "customerSource");
    auto *note = new QPlainTextEdit;
    note->setObjectName(QStringLiteral("customerFirstNote"));
    // Tab moves on to the next control instead of typing a tab into the note.
    note->setTabChangesFocus(true);
    // Room for three lines of the current font plus 18 px; a line spacing of 16 gives 66.
    note->setFixedHeight(3 * note->fontMetrics().lineSpacing() + 18);
    auto *error = errorBox(true);

    int row = 0;
    grid->addWidget(labelled(QStringLiteral("Ad soyad"), name), row++, 0, 1, 2);
    addPair(grid, row, labelled(QStringLiteral("Telefon"), phone),
            labelled(QStringLiteral("E-posta (isteğe bağlı)"), email), sideBySide);
    // Must match the rows addPair used. Side by side, the note lands in row 3 and the error in row
    // 4; stacked, they land in rows 5 and 6.
    row += sideBySide ? 1 : 2;
    addPair(grid, row, labelled(QStringLiteral("Müşteri grubu"), group),
            labelled(QStringLiteral("Müşteri kaynağı"), source), sideBySide);
    row += sideBySide ? 1 : 2;
    grid->addWidget(labelled(QStringLiteral("İlk not"), note), row++, 0, 1, 2);
    grid->addWidget(error, row, 0, 1, 2);

    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"));
    cancel->setObjectName(QStringLiteral("addCustomerCancel"));
    setButtonKind(cancel, ButtonKind::text);
    auto *save = new QPushButton(QStringLiteral("Kaydet"));
    save->setObjectName(QStringLiteral("addCustomerSave"));
    setButtonKind(save, ButtonKind::filled);

    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Yeni müşteri");
    options.content = new CompactFormScope(content);
    options.actions = {cancel, save};
    options.scrollable = true;
    std::shared_ptr<Customer> added;
    // Capturing by reference works because these locals live in the coroutine frame, which stays
    // in place while the dialog is awaited. The save handler takes the widget pointers by value
    // and keeps references just to the store and the result.
    auto wire = [&](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(save, &QPushButton::clicked, dialog,
                         [&store, &added, dialog, name, phone, email, group, source, note, error] {
                             // Spaces alone count as blank. Trimming serves the test here; the
                             // texts are passed to addCustomer as typed.
                             if (name->text().trimmed().isEmpty() || phone->text().trimmed().isEmpty()) {
                                 kit::showRefusal(error, kNameAndPhoneRequired);
                                 return;
                             }
                             // The group travels as the enum number kept in the combo's item data,
                             // the source as the text shown. The result is set before accept(),
                             // because the coroutine returns it once the dialog has ended.
                             added = addCustomer(store, name->text(), phone->text(),
                                                 CustomerGroup(group->currentData().toInt()), source->currentText(),
                                                 email->text(), note->toPlainText());
                             dialog->accept();
                         });
        name->setFocus();
    };
    co_await kit::showAlertDialog(context, std::move(options), QStringLiteral("addCustomerDialog"), wire);
    // Still null unless the save handler got as far as addCustomer.
    co_return added;
}

// Follows the same course as the full dialog, with a plain column instead of a grid, so no row
// counting is needed.
QCoro::Task<std::shared_ptr<Customer>> showQuickCustomerDialog(QWidget *context, AppStore &store) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("quickCustomerForm"));
    // Again 80 px less than the window, here within 260 to 460 px: a window of 400 gives 320.
    content->setFixedWidth(std::min(460, std::max(260, context->window()->width() - 80)));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *name = lineField("customerName");
    auto *phone = lineField("customerPhone");
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    auto *group = customerui::groupCombo(CustomerGroup::standard, "customerGroup");
    auto *error = errorBox(false);
    layout->addWidget(labelled(QStringLiteral("Ad soyad *"), name));
    layout->addWidget(labelled(QStringLiteral("Telefon *"), phone));
    layout->addWidget(labelled(QStringLiteral("Müşteri grubu"), group));
    layout->addWidget(error);

    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"));
    cancel->setObjectName(QStringLiteral("quickCustomerCancel"));
    setButtonKind(cancel, ButtonKind::text);
    auto *save = new QPushButton(appIcon(AppIcon::check, theme::onPrimary), QStringLiteral("Kaydet ve seç"));
    save->setObjectName(QStringLiteral("quickCustomerSave"));
    setButtonKind(save, ButtonKind::filled);

    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Yeni müşteri hızlı kayıt");
    options.content = content;
    options.actions = {cancel, save};
    std::shared_ptr<Customer> added;
    auto wire = [&](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(save, &QPushButton::clicked, dialog, [&store, &added, dialog, name, phone, group, error] {
            // The trimmed copies serve both the test and the new record, so spaces typed around
            // the name or phone are not passed on.
            const QString n = name->text().trimmed();
            const QString p = phone->text().trimmed();
            if (n.isEmpty() || p.isEmpty()) {
                kit::showRefusal(error, kNameAndPhoneRequired);
                return;
            }
            // The form has no source field, so a fixed text is passed as the source; e-mail and
            // note are left to the defaults of addCustomer.
            added = addCustomer(store, n, p, CustomerGroup(group->currentData().toInt()),
                                QStringLiteral("Hızlı randevu kaydı"));
            dialog->accept();
        });
        name->setFocus();
    };
    co_await kit::showAlertDialog(context, std::move(options), QStringLiteral("quickCustomerDialog"), wire);
    co_return added;
}
