/*
 * Runs two dialogs over the cash categories: a manager that lists one type at a time, and a small
 * prompt that asks for a name. The manager's handlers share one ManagerState. A handler that
 * changes a category calls the store, leaves the outcome as a message in the state and calls
 * rebuildManager, which draws the content anew. Adding and renaming first wait for the prompt and
 * go on only if the manager is still open and a name came back.
 */
#include "modules/cash/cash_category_manager.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/records/finance.h"
#include "core/store/app_store_cash.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "shared/cash_category_pieces.h"

using kit::textLabel;

namespace {

// Shared by the dialog coroutine and the button handlers, so it lives as long as the last of them.
// The dialog is a QPointer because a handler can resume after it is gone; `slot` is the holder's
// layout and `content` the widget now shown in it. The store is not owned and must outlive the
// dialog.
struct ManagerState {
    CashType type = CashType::expense;
    std::optional<QString> message;
    QPointer<QDialog> dialog;
    QVBoxLayout *slot = nullptr;
    QWidget *content = nullptr;
    AppStore *store = nullptr;
};

// Declared ahead because the handlers below call it, while it in turn builds the rows that carry
// those handlers.
void rebuildManager(const std::shared_ptr<ManagerState> &state);

// Takes the state by value so that the coroutine keeps its own share while the prompt is open.
QCoro::Task<> addCategory(std::shared_ptr<ManagerState> state) {
    // Copied before the wait, so the name is added to the same type the prompt checked it against.
    const CashType type = state->type;
    const auto name = co_await promptCashCategoryName(state->dialog, *state->store, type, nullptr);
    // Ends without a message when the prompt was cancelled or the manager has closed meanwhile.
    if (!state->dialog || !name) co_return;
    addCashCategoryDefinition(*state->store, *name, type);
    state->message = *name + QStringLiteral(" kategorisi eklendi.");
    rebuildManager(state);
}

QCoro::Task<> renameCategory(std::shared_ptr<ManagerState> state, std::shared_ptr<CashCategoryDefinition> definition) {
    const auto name = co_await promptCashCategoryName(state->dialog, *state->store, definition->type, definition);
    if (!state->dialog || !name) co_return;
    // The store may still refuse the name; its refusal then takes the place of the success text in
    // the message box.
    const auto refusal = renameCashCategoryDefinition(*state->store, *definition, *name);
    state->message = refusal.value_or(QStringLiteral("Kategori adı güncellendi."));
    rebuildManager(state);
}

// Builds one row from the definition as it stands now. The row is never updated in place: each
// change ends in rebuildManager, which makes new rows.
QWidget *categoryRow(const std::shared_ptr<ManagerState> &state, const std::shared_ptr<CashCategoryDefinition> &c) {
    AppStore &store = *state->store;
    const bool inUse = cashCategoryInUse(faceOf(store), c->id);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("categoryRow"));
    row->setProperty("categoryId", c->id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(12);
    line->addWidget(kit::categoryIconBox(*c, 38, 0.09, 0.09));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        textLabel(c->name, 14, QFont::ExtraBold, c->isActive ? theme::onSurface : theme::hintText, "categoryName"));
    // The parts add up: a system category that is in use and inactive reads "Sistem kategorisi •
    // Geçmiş kayıtlarda kullanılıyor • Pasif".
    QString subtitle = c->isSystem ? QStringLiteral("Sistem kategorisi") : QStringLiteral("Özel kategori");
    if (inUse) subtitle += QStringLiteral(" • Geçmiş kayıtlarda kullanılıyor");
    if (!c->isActive) subtitle += QStringLiteral(" • Pasif");
    texts->addWidget(textLabel(subtitle, 12, QFont::Normal, theme::mutedText, "categorySubtitle"));
    line->addLayout(texts, 1);

    auto *active = new kit::SwitchButton(c->isActive);
    active->setObjectName(QStringLiteral("categoryActive"));
    active->setToolTip(c->isActive ? QStringLiteral("Pasif yap") : QStringLiteral("Aktif yap"));
    // `on` is the state after the click. If the store refuses, the rebuilt row takes its switch
    // from c->isActive again, so the switch does not stay on a value that was not stored. The
    // dialog is the receiver, which ends the connection with it.
    QObject::connect(active, &QAbstractButton::clicked, state->dialog, [state, c](bool on) {
        const auto refusal = setCashCategoryActive(*state->store, *c, on);
        state->message =
            refusal.value_or(c->name + (on ? QStringLiteral(" aktif edildi.") : QStringLiteral(" pasif edildi.")));
        rebuildManager(state);
    });
    line->addWidget(active);

    auto *rename = kit::iconButton(LineIcon::edit, theme::primary, QStringLiteral("Adını değiştir"), "categoryRename");
    QObject::connect(rename, &QToolButton::clicked, state->dialog, [state, c] { renameCategory(state, c); });
    line->addWidget(rename);
    // Being a system category is tested first, so a system category that is also in use gives the
    // system reason.
    const QString deleteTip = c->isSystem ? QStringLiteral("Sistem kategorisi silinemez")
                              : inUse     ? QStringLiteral("Kullanılan kategori silinemez; pasif yapın")
                                          : QStringLiteral("Kategoriyi sil");
    auto *remove = kit::iconButton(LineIcon::remove, theme::error, deleteTip, "categoryDelete");
    // Disabled for the two cases the tooltip explains; the handler still shows a refusal from the
    // store if one comes.
    remove->setEnabled(!c->isSystem && !inUse);
    QObject::connect(remove, &QToolButton::clicked, state->dialog, [state, c] {
        // The name is copied before the deletion, so the message does not depend on the record
        // afterwards.
        const QString name = c->name;
        const auto refusal = deleteCashCategoryDefinition(*state->store, *c);
        state->message = refusal.value_or(name + QStringLiteral(" silindi."));
        rebuildManager(state);
    });
    line->addWidget(remove);
    return row;
}

// Replaces the whole content from the store and the state. Does nothing once the dialog is gone,
// so coroutines may call it late, but state->dialog must be set before the first call.
void rebuildManager(const std::shared_ptr<ManagerState> &state) {
    if (!state->dialog) return;
    if (state->content) {
        state->content->hide();
        // The caller is often a click handler of a button inside this very content, so deleting at
        // once would destroy the sender during its own signal. Hiding it first takes it out of
        // view and out of the layout until the event loop deletes it.
        state->content->deleteLater();
    }
    auto *content = new QWidget;
    state->content = content;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *note = kit::paragraph(
        QStringLiteral("Kategorileri ihtiyacınıza göre ekleyebilir, yeniden adlandırabilir veya pasif yapabilirsiniz. "
                       "Geçmiş kayıtlarda kullanılan özel kategoriler silinmek yerine pasif yapılır."),
        13, theme::mutedText);
    layout->addWidget(note);

    auto *segments = new QWidget;
    auto *segmentLine = new QHBoxLayout(segments);
    segmentLine->setContentsMargins(0, 0, 0, 0);
    segmentLine->setSpacing(0);
    // The outer lambda runs only during this call and may capture by reference; the click handler
    // outlives it and so copies the state and the type.
    auto segment = [&](const QString &text, CashType type, const char *name) {
        auto *b = kit::button(text, name, ButtonKind::outlined);
        kit::setSegmentChosen(b, state->type == type);
        b->setMinimumHeight(38);
        QObject::connect(b, &QPushButton::clicked, state->dialog, [state, type] {
            state->type = type;
            // The message speaks of a category on the side being left, so it does not follow to
            // the other one.
            state->message.reset();
            rebuildManager(state);
        });
        segmentLine->addWidget(b, 1);
    };
    segment(QStringLiteral("Gelir kategorileri"), CashType::income, "segmentIncome");
    segment(QStringLiteral("Gider kategorileri"), CashType::expense, "segmentExpense");
    auto *add = kit::button(QStringLiteral("Kategori ekle"), "categoryAdd", ButtonKind::filled);
    add->setIcon(lineIcon(LineIcon::add, theme::onPrimary));
    add->setMinimumHeight(38);
    QObject::connect(add, &QPushButton::clicked, state->dialog, [state] { addCategory(state); });
    // The width is that of the holder, fixed before the first build. A window 600 wide gives a
    // holder of 500, which puts the add button below the segments; a window of 660 gives 560,
    // which is no longer under the limit, so both share a line.
    if (state->slot->parentWidget()->width() < 560) {
        layout->addWidget(segments);
        layout->addWidget(add, 0, Qt::AlignRight);
    } else {
        auto *top = new QHBoxLayout;
        top->setSpacing(12);
        top->addWidget(segments, 1);
        top->addWidget(add);
        layout->addLayout(top);
    }

    if (state->message) {
        auto *box = textLabel(*state->message, 13, QFont::Bold, theme::onSurface, "categoryMessage");
        box->setWordWrap(true);
        box->setStyleSheet(QStringLiteral("QLabel#categoryMessage { background: %1; border: 1px solid %2;"
                                          " border-radius: 8px; padding: 8px 10px; }")
                               .arg(theme::rgba(theme::chipBackground), theme::rgba(theme::outline)));
        layout->addWidget(box);
    }

    auto *scroll = kit::plainScroll("categoryScroll");
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("categoryList"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Dividers go before each row but the first, so three rows get two and none hangs at the end.
    bool first = true;
    for (const auto &c : cashCategoryDefinitionsForType(*state->store, state->type, true)) {
        if (!first) rows->addWidget(kit::divider());
        first = false;
        rows->addWidget(categoryRow(state, c));
    }
    // Keeps a short list at the top instead of spreading its rows over the height.
    rows->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    state->slot->addWidget(content);
}

}  // namespace

QCoro::Task<> showCashCategoryManager(QWidget *context, AppStore &store) {
    auto state = std::make_shared<ManagerState>();
    state->store = &store;
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("categoryManager"));
    const QSize window = context->window()->size();
    // The size follows the window within limits: 1024 x 700 gives 720 x 480, and a very small
    // window still gets 280 x 300. It is set once, when the manager opens.
    holder->setFixedSize(std::min(720, std::max(280, window.width() - 100)),
                         std::min(500, std::max(300, window.height() - 220)));
    state->slot = new QVBoxLayout(holder);
    state->slot->setContentsMargins(0, 0, 0, 0);

    auto *done = kit::button(QStringLiteral("Tamam"), "categoryDone", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Gelir / gider kategorileri");
    options.content = holder;
    options.actions = {done};
    // The dialog has to be stored before rebuildManager, which returns early without one and uses
    // it as the receiver of its connections.
    auto wire = [state, done](QDialog *dialog) {
        state->dialog = dialog;
        QObject::connect(done, &QPushButton::clicked, dialog, &QDialog::accept);
        rebuildManager(state);
    };
    // Arguments of a co_await are built first (GCC 12).
    const QString dialogKey = QStringLiteral("cashCategoryManager");
    co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
}

// The handlers below capture the coroutine's locals by reference. That holds because the frame
// stays suspended at the co_await until the dialog has closed.
QCoro::Task<std::optional<QString>> promptCashCategoryName(QWidget *context, AppStore &store, CashType type,
                                                           std::shared_ptr<CashCategoryDefinition> existing) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("categoryNameForm"));
    content->setFixedWidth(kit::dialogWidth(context, 420));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(
        textLabel(type == CashType::income ? QStringLiteral("Gelir kategorisi") : QStringLiteral("Gider kategorisi"),
                  13, QFont::DemiBold, theme::mutedText, "categoryNameType"));
    auto *field = new QLineEdit(existing ? existing->name : QString());
    field->setObjectName(QStringLiteral("categoryName"));
    layout->addWidget(kit::labelled(QStringLiteral("Kategori adı *"), field));
    auto *error = kit::errorLine("categoryNameError");
    layout->addWidget(error);

    auto *cancel = kit::button(QStringLiteral("Vazgeç"), "categoryNameCancel", ButtonKind::text);
    auto *save = kit::button(QStringLiteral("Kaydet"), "categoryNameSave", ButtonKind::filled);
    KeyboardStableAlertOptions options;
    options.title = existing ? QStringLiteral("Kategori adını değiştir") : QStringLiteral("Yeni kategori");
    options.content = content;
    options.actions = {cancel, save};
    std::optional<QString> answer;
    auto wire = [&](QDialog *dialog) {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        // `dialog` is a parameter of the outer lambda and is gone after it returns, so it is
        // captured by value, unlike the locals.
        QObject::connect(save, &QPushButton::clicked, dialog, [&, dialog] {
            const QString name = field->text().trimmed();
            // Counted after trimming: " A " leaves one character and is refused, while "AB"
            // passes. The dialog stays open with the text as typed.
            if (name.size() < 2) {
                kit::setError(error, QStringLiteral("En az 2 karakter girin."));
                return;
            }
            // A rename passes the category's own id along, so its present name can be told apart
            // from one that another category holds.
            if (cashCategoryNameExists(faceOf(store), name, type,
                                       existing ? std::optional<QString>(existing->id) : std::nullopt)) {
                kit::setError(error, QStringLiteral("Bu isimde bir kategori zaten var."));
                return;
            }
            // Set before accept, since the waiting coroutine reads the answer once the dialog has
            // closed.
            answer = name;
            dialog->accept();
        });
        field->setFocus();
    };
    // Arguments of a co_await are built first (GCC 12).
    const QString dialogKey = QStringLiteral("cashCategoryName");
    const int result = co_await kit::showAlertDialog(context, std::move(options), dialogKey, wire);
    // Any way of closing other than a successful save gives no name, which callers take as a
    // cancel.
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return answer;
}
