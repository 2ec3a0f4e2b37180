/*
 * Builds the sign-in page, its password-reset dialog and the operations both of them call. The
 * page reaches the cloud through a LoginOperations set of functions, so the store-backed set can
 * be swapped for another one. Button clicks and Enter start coroutines that set a busy flag,
 * redraw through render(), await the answer and then store it as optional error text, where an
 * empty optional means success. Signals from the store's face can fill in the remembered address
 * or change the error text while the page is open. After an await, code must check that its object
 * still exists before it touches members.
 */
#include "modules/auth/login_page.h"

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/account/cloud_signin.h"
#include "core/account/cloud_user_logins.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/store/app_store.h"
#include "core/store/store_face.h"
#include "kit/page_kit.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/auth/business_registration_dialog.h"

namespace {

// A wrapping label in its own font.
QLabel *label(const QString &text, const QFont &font, const QColor &colour) {
    // The label is created without a parent, so the caller must put it into a layout, which hands
    // it to the widget that owns the layout. setFont comes last so that the caller's font wins
    // over whatever font the helper gave it.
    QLabel *l = kit::paragraph(text, 13, colour);
    l->setFont(font);
    return l;
}

// The dark intro panel's ground: a soft diagonal gradient with one faint ring.
class IntroPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Everything is computed from the current size on each paint, so gradient and ring follow a
    // resize. The fill has to come first because the translucent ring is blended over it.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient ground(rect().topLeft(), rect().bottomRight());
        ground.setColorAt(0, theme::brandPanelTop);
        ground.setColorAt(1, theme::onPrimaryContainer);
        p.fillRect(rect(), ground);
        p.setPen(QPen(theme::withAlpha(theme::gold, 0.10), 28));
        p.setBrush(Qt::NoBrush);
        // The ring's centre lies just past the right edge, so only part of it is seen. On a panel
        // 500 wide and 660 high the centre is (510, 52.8) and the radius 275; the 28 wide pen then
        // covers radii 261 to 289, which puts the leftmost point at x = 221.
        const qreal r = width() * 0.55;
        p.drawEllipse(QPointF(width() * 1.02, height() * 0.08), r, r);
    }
};

// Builds one row of the intro panel: a fixed 34 pixel tile with a centred icon, then the text. The
// text has stretch 1, so it takes the remaining width and wraps there while the tile keeps its
// size.
QWidget *loginFeature(AppIcon icon, const QString &text, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *square = new kit::PlainLabel(row);
    square->setFixedSize(34, 34);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(appIconPixmap(icon, theme::gold, 19));
    theme::styleFrame(square, theme::withAlpha(theme::gold, 0.16), {}, 8);
    layout->addWidget(square);
    layout->addWidget(label(text, theme::font(14, QFont::Bold), theme::onPrimary), 1);
    return row;
}

// The brand mark beside two lines, on the dark panel.
QWidget *inlineBrandMark(QWidget *parent) {
    auto *mark = new QWidget(parent);
    auto *layout = new QHBoxLayout(mark);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto *logo = new kit::PlainLabel(mark);
    logo->setPixmap(brandEmblemPixmap(64));
    logo->setFixedSize(64, 64);
    layout->addWidget(logo);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // This stretch and the one after the last line share the spare height, which keeps the two
    // lines vertically centred beside the 64 pixel emblem.
    texts->addStretch();
    QFont name = theme::font(19, QFont::Black);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    auto *product = label(QStringLiteral("Vorla Ridudizud"), name, theme::onPrimary);
    product->setWordWrap(false);
    texts->addWidget(product);
    auto *maker = label(QStringLiteral("Vorla"), theme::font(13, QFont::DemiBold), theme::gold);
    maker->setWordWrap(false);
    texts->addWidget(maker);
    texts->addStretch();
    // The labels were added while this inner layout had no widget of its own; attaching it to the
    // row's layout is what makes them children of the mark.
    layout->addLayout(texts, 1);
    return mark;
}

// The forgot-password dialog: asks for the address and sends the reset link.
class ForgotPasswordDialog : public QDialog {
public:
    // Builds the whole dialog, including the success and error texts that start out hidden. The
    // address from the sign-in form is filled in and stays editable. render() must run before the
    // final fit, because it hides those two texts and the dialog is measured without them.
    ForgotPasswordDialog(const QString &email, std::function<QCoro::Task<std::optional<QString>>(QString)> sender,
                         QWidget *parent)
        : QDialog(parent), send_(std::move(sender)) {
        setObjectName(QStringLiteral("forgotPasswordDialog"));
        setWindowTitle(QStringLiteral("Şifremi unuttum"));
        const kit::FormDialogFrame frame = kit::formDialogFrame(this, "resetBody", 14, 8);
        auto *body = body_ = frame.body;
        QVBoxLayout *column = frame.column;
        column->addWidget(label(QStringLiteral("Bulut hesabınızın e-posta adresini yazın. Güvenli şifre yenileme "
                                               "bağlantısı e-postanıza gönderilir."),
                                theme::font(13), theme::onSurface));
        const TextField field =
            makeTextField(QStringLiteral("E-posta adresi"), appIcon(AppIcon::alternateEmail, theme::mutedText), body);
        email_ = field.edit;
        email_->setObjectName(QStringLiteral("resetEmail"));
        email_->setText(email);
        email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        column->addWidget(field.container);
        success_ = makeNoticeBox(NoticeKind::success, body);
        success_->setText(
            QStringLiteral("Şifre yenileme bağlantısı gönderildi. Gelen kutusu ve spam klasörünü kontrol edin."));
        column->addWidget(success_);
        error_ = label(QString(), theme::font(13, QFont::Bold), theme::error);
        error_->setObjectName(QStringLiteral("resetError"));
        column->addWidget(error_);
        column->addWidget(label(QStringLiteral("E-postaya erişemiyorsanız işletme yöneticiniz veya Vorla destek "
                                               "merkezi size geçici şifre oluşturabilir."),
                                theme::font(12.5), theme::mutedText));
        column->addStretch();
        // The body asks for 568 pixels, or less when the parent's window is narrow: a window 500
        // wide gives min(568, 468) = 468, which leaves 32 pixels for the surroundings.
        body->setMinimumWidth(std::min(520 + 48, parent ? parent->window()->width() - 32 : 520 + 48));

        QHBoxLayout *actions = frame.actions;
        close_ = new QPushButton(QStringLiteral("Vazgeç"), this);
        close_->setObjectName(QStringLiteral("resetClose"));
        setButtonKind(close_, ButtonKind::text);
        connect(close_, &QPushButton::clicked, this, &QDialog::reject);
        sendButton_ = new BusyButton(QStringLiteral("Bağlantı gönder"), ButtonKind::filled, this);
        sendButton_->setObjectName(QStringLiteral("resetSend"));
        sendButton_->setNormalIcon(appIcon(AppIcon::mail, theme::onPrimary));
        // A QCoro task starts at once and runs on after its Task object is gone, so the local
        // variable merely takes the return value and nothing waits here.
        connect(sendButton_, &QPushButton::clicked, this, [this] { auto task = send(); });
        actions->addWidget(close_);
        actions->addWidget(sendButton_);
        render();
        fitScrollingDialog(this, body, 520 + 48);
    }

    // Runs one request and moves the dialog between its states: idle, sending, then either sent or
    // back to idle with an error text. A failed attempt leaves sent_ false, so the user can
    // correct the address and try again; after a success further calls return at once.
    QCoro::Task<> send() {
        if (sending_ || sent_) co_return;
        sending_ = true;
        error_text_.reset();
        render();
        // The dialog may be destroyed during the await, and this pointer then becomes null. It
        // lives in the coroutine's frame, so it can still be read when the dialog's own members
        // can't.
        QPointer<ForgotPasswordDialog> self(this);
        const QString address = email_->text();
        const std::optional<QString> answer = co_await send_(address);
        // The pointer is tested first because isVisible() is itself a call on the dialog. A dialog
        // that was closed in the meantime gets no further update.
        if (!self || !isVisible()) co_return;
        sending_ = false;
        error_text_ = answer;
        sent_ = !answer.has_value();
        render();
    }

private:
    // Brings the widgets in line with sending_, sent_ and error_text_. Call it after changing one
    // of these. While a request runs, the address and both buttons are disabled; after a success
    // the send button disappears and the remaining button reads as close instead of cancel.
    void render() {
        // This must be worked out before the visibility changes below, since it compares the new
        // state with what is still hidden. isHidden() reports the widget's own flag, so it also
        // works before the dialog is on screen. A second error in place of the first doesn't count
        // as growth.
        const bool grew = (sent_ && success_->isHidden()) || (error_text_ && error_->isHidden());
        email_->setEnabled(!sending_ && !sent_);
        success_->setVisible(sent_);
        error_->setVisible(error_text_.has_value());
        error_->setText(error_text_.value_or(QString()));
        close_->setText(sent_ ? QStringLiteral("Kapat") : QStringLiteral("Vazgeç"));
        close_->setEnabled(!sending_);
        sendButton_->setVisible(!sent_);
        sendButton_->setEnabled(!sending_);
        sendButton_->setBusy(sending_, QStringLiteral("Gönderiliyor…"), 17);
        // A notice that has just appeared needs more height, so the dialog is fitted again; the
        // constructor does the first fit itself.
        if (grew) fitScrollingDialog(this, body_, 520 + 48);
    }

    // The awaited result is empty when the link was sent, otherwise it is the text shown in
    // error_.
    std::function<QCoro::Task<std::optional<QString>>(QString)> send_;
    QWidget *body_ = nullptr;
    QLineEdit *email_;
    QLabel *success_;
    QLabel *error_;
    QPushButton *close_;
    BusyButton *sendButton_;
    bool sending_ = false;
    bool sent_ = false;
    std::optional<QString> error_text_;
};

}  // namespace

// Binds the operations to a store by reference, so the store must outlive the returned object and
// its copies. The dialog for a forgotten password receives such a copy.
LoginOperations LoginOperations::ofStore(AppStore &store) {
    LoginOperations ops;
    ops.rememberedEmail = [&store] { return cloudEmail(store); };
    ops.signIn = [&store](QString email, QString password) { return loginCloudUser(store, email, password); };
    ops.sendPasswordReset = [&store](QString email) { return sendPasswordResetEmail(store, email); };
    return ops;
}

LoginPage::LoginPage(AppStore &store, QWidget *parent) : LoginPage(store, LoginOperations::ofStore(store), parent) {}

// Builds the card first, then fills in state, then listens to the store. buildForm() has to run
// before the address is set, because it creates email_, and the signals are connected once the
// widgets their slots use exist.
LoginPage::LoginPage(AppStore &store, LoginOperations operations, QWidget *parent)
    : QWidget(parent), store_(store), ops_(std::move(operations)) {
    setObjectName(QStringLiteral("loginPage"));
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, theme::windowBackground);
    setPalette(ground);

    card_ = new QFrame(this);
    card_->setObjectName(QStringLiteral("loginCard"));
    card_->setProperty("card", true);
    auto *cardLayout = new QHBoxLayout(card_);
    cardLayout->setContentsMargins(1, 1, 1, 1);
    cardLayout->setSpacing(0);
    intro_ = buildIntro();
    // The intro and the form both have stretch 1 and so share the card's width evenly. When
    // applyLayout() hides the intro, the form gets the full width.
    cardLayout->addWidget(intro_, 1);
    formScroll_ = new QScrollArea(card_);
    formScroll_->setObjectName(QStringLiteral("loginFormScroll"));
    formScroll_->setWidgetResizable(true);
    formScroll_->setFrameShape(QFrame::NoFrame);
    formScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    formScroll_->setWidget(buildForm());
    cardLayout->addWidget(formScroll_, 1);

    if (ops_.rememberedEmail) {
        const QString remembered = ops_.rememberedEmail();
        // setText() doesn't emit textEdited, so filling in the address leaves emailEdited_ false
        // and it still counts as untouched by the user.
        if (!remembered.isEmpty()) email_->setText(remembered);
    }
    // A session the store ended itself (a lost connection, a refused run) says why here.
    if (faceOf(store_).cloudPhase == CloudSyncPhase::error && !faceOf(store_).cloudMessage.isEmpty())
        errorText_ = faceOf(store_).cloudMessage;
    connect(&faceOf(store_), &StoreFace::sessionChanged, this, &LoginPage::_syncRememberedIdentity);
    connect(&faceOf(store_), &StoreFace::cloudStatusChanged, this, &LoginPage::_syncRememberedIdentity);
    connect(&faceOf(store_), &StoreFace::cloudStatusChanged, this, &LoginPage::_showConnectionWait);
    // render() is needed even though the next call can render too: _showConnectionWait() returns
    // early when the error text stays the same, which would leave the widgets in their initial
    // state.
    render();
    _showConnectionWait();
}

LoginPage::~LoginPage() = default;

// Hands the page out as a plain QWidget, so callers need not know its class. The help callback is
// set after construction and may be empty, in which case the help button does nothing.
QWidget *makeLoginPage(AppStore &store, QWidget *parent, std::function<void(QWidget *from)> openHelp) {
    auto *page = new LoginPage(store, parent);
    page->onHelp = std::move(openHelp);
    return page;
}

// Builds the dark panel from top to bottom with explicit spacings, as the layout's own spacing is
// 0. The stretch before the footer pushes it to the lower edge when there is height to spare.
QWidget *LoginPage::buildIntro() {
    auto *panel = new IntroPanel(card_);
    panel->setObjectName(QStringLiteral("loginIntro"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(48, 48, 48, 40);
    column->setSpacing(0);
    column->addWidget(inlineBrandMark(panel));
    column->addSpacing(44);
    column->addWidget(label(QStringLiteral("İşletmenizin günlük akışı tek yerde."), theme::font(30, QFont::ExtraBold),
                            theme::onPrimary));
    column->addSpacing(14);
    column->addWidget(label(QStringLiteral("Randevudan tahsilata, stoktan raporlara kadar temel işlerinizi sade bir "
                                           "ekrandan takip edin."),
                            theme::font(14.5), theme::brandPanelText));
    column->addSpacing(34);
    column->addWidget(loginFeature(AppIcon::calendarMonth, QStringLiteral("Randevu ve adisyon yönetimi"), panel));
    column->addSpacing(14);
    column->addWidget(loginFeature(AppIcon::people, QStringLiteral("Müşteri ve personel takibi"), panel));
    column->addSpacing(14);
    column->addWidget(loginFeature(AppIcon::inventory, QStringLiteral("Stok, kasa ve raporlar"), panel));
    column->addStretch(1);
    auto *frame = new QFrame(panel);
    frame->setObjectName(QStringLiteral("introFooter"));
    theme::styleFrame(frame, theme::withAlpha(theme::onPrimary, 0.04), theme::withAlpha(theme::onPrimary, 0.20), 4);
    auto *footer = new QHBoxLayout(frame);
    footer->setContentsMargins(14, 11, 14, 11);
    footer->setSpacing(10);
    auto *cloud = new kit::PlainLabel(frame);
    cloud->setPixmap(appIconPixmap(AppIcon::cloudDone, theme::gold, 20));
    footer->addWidget(cloud);
    auto *footerText = label(QStringLiteral("Windows + mobil • Bulut senkronizasyonu"),
                             theme::font(13, QFont::DemiBold), theme::brandPanelSoftText);
    footer->addWidget(footerText, 1);
    column->addWidget(frame);
    return panel;
}

// Builds the form column and stores the widgets that render() and applyLayout() change later. The
// body has no parent at first; the scroll area takes ownership of it in setWidget().
QWidget *LoginPage::buildForm() {
    formBody_ = new QWidget;
    formBody_->setObjectName(QStringLiteral("loginForm"));
    theme::styleFrame(formBody_, theme::surface);
    auto *column = new QVBoxLayout(formBody_);
    column->setSpacing(0);

    largeLogo_ = new kit::PlainLabel(formBody_);
    largeLogo_->setObjectName(QStringLiteral("largeBrandMark"));
    largeLogo_->setPixmap(brandLogoPixmap(220));
    largeLogo_->setAlignment(Qt::AlignHCenter);
    column->addWidget(largeLogo_);
    // A placeholder of height 0 that applyLayout() finds as item 1 of this column and resizes.
    // Inserting something before it, or removing it, would make that lookup hit another item.
    column->addSpacing(0);

    auto *title = label(QStringLiteral("Vorla Ridudizud · Giriş"), theme::textFont(theme::TextStyle::headlineMedium),
                        theme::onSurface);
    title->setObjectName(QStringLiteral("loginTitle"));
    column->addWidget(title);
    column->addSpacing(6);
    column->addWidget(label(QStringLiteral("Ridudizud hesabınızla giriş yapın."), theme::font(14), theme::mutedText));
    column->addSpacing(28);

    const TextField emailField =
        makeTextField(QStringLiteral("E-posta adresi"), appIcon(AppIcon::alternateEmail, theme::mutedText), formBody_);
    email_ = emailField.edit;
    email_->setObjectName(QStringLiteral("loginEmail"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // textEdited fires for the user's typing and not for setText(). From the first keystroke on,
    // _syncRememberedIdentity() leaves the field alone, even if the user empties it again.
    connect(email_, &QLineEdit::textEdited, this, [this] {
        emailEdited_ = true;
        markFieldError(email_, false);
    });
    // password_ is created further down; that works because the lambda reads the member when Enter
    // is pressed, not when it is connected.
    connect(email_, &QLineEdit::returnPressed, this, [this] { password_->setFocus(); });
    column->addWidget(emailField.container);
    column->addSpacing(16);

    const TextField passwordField =
        makeTextField(QStringLiteral("Şifre"), appIcon(AppIcon::lock, theme::mutedText), formBody_);
    password_ = passwordField.edit;
    password_->setObjectName(QStringLiteral("loginPassword"));
    connect(password_, &QLineEdit::textEdited, password_, [this] { markFieldError(password_, false); });
    makePasswordField(password_);
    eye_ = password_->addAction(appIcon(AppIcon::visibility, theme::mutedText), QLineEdit::TrailingPosition);
    eye_->setObjectName(QStringLiteral("passwordEye"));
    connect(eye_, &QAction::triggered, this, [this] { setPasswordHidden(!passwordHidden_); });
    connect(password_, &QLineEdit::returnPressed, this, [this] { auto task = _submit(); });
    column->addWidget(passwordField.container);
    column->addSpacing(6);

    forgot_ =
        new QPushButton(appIcon(AppIcon::lockReset, theme::primary), QStringLiteral("Şifremi unuttum"), formBody_);
    forgot_->setObjectName(QStringLiteral("forgotPassword"));
    setButtonKind(forgot_, ButtonKind::text);
    connect(forgot_, &QPushButton::clicked, this, [this] { auto task = _showForgotPassword(); });
    column->addWidget(forgot_, 0, Qt::AlignRight);
    column->addSpacing(10);

    errorBox_ = makeNoticeBox(NoticeKind::error, formBody_);
    column->addWidget(errorBox_);
    column->addSpacing(14);

    signIn_ = new BusyButton(QStringLiteral("Giriş yap"), ButtonKind::filled, formBody_);
    signIn_->setObjectName(QStringLiteral("signInButton"));
    signIn_->setNormalIcon(appIcon(AppIcon::cloudDone, theme::onPrimary));
    signIn_->setIconSize(QSize(19, 19));
    signIn_->setMinimumHeight(46);
    connect(signIn_, &QPushButton::clicked, this, [this] { auto task = _submit(); });
    column->addWidget(signIn_);
    column->addSpacing(12);

    register_ = new QPushButton(appIcon(AppIcon::storefront, theme::primary),
                                QStringLiteral("Yeni işletme hesabı oluştur"), formBody_);
    register_->setObjectName(QStringLiteral("registerButton"));
    setButtonKind(register_, ButtonKind::outlined);
    register_->setMinimumHeight(44);
    connect(register_, &QPushButton::clicked, this, [this] { auto task = _showBusinessRegistration(); });
    column->addWidget(register_);
    column->addSpacing(10);

    help_ = new QPushButton(appIcon(AppIcon::help, theme::primary),
                            QStringLiteral("Kullanım kılavuzu ve yasal metinler"), formBody_);
    help_->setObjectName(QStringLiteral("helpButton"));
    setButtonKind(help_, ButtonKind::outlined);
    help_->setMinimumHeight(44);
    // onHelp is looked up at the time of the click, since makeLoginPage() assigns it after the
    // constructor has finished.
    connect(help_, &QPushButton::clicked, this, [this] {
        if (onHelp) onHelp(this);
    });
    column->addWidget(help_);
    column->addStretch(1);
    return formBody_;
}

// Keeps echo mode, icon and tooltip in step with the flag. Icon and tooltip describe what a click
// will do, not the present state: hidden text shows the open eye with the offer to reveal it.
void LoginPage::setPasswordHidden(bool hidden) {
    passwordHidden_ = hidden;
    password_->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    eye_->setIcon(appIcon(hidden ? AppIcon::visibility : AppIcon::visibilityOff, theme::mutedText));
    eye_->setToolTip(hidden ? QStringLiteral("Şifreyi göster") : QStringLiteral("Şifreyi gizle"));
}

// Copies busy_, errorText_ and passwordHidden_ into the widgets; code that changes the first two
// calls it afterwards. The input fields stay editable during a sign-in, while the buttons that
// would start another operation are disabled.
void LoginPage::render() {
    setPasswordHidden(passwordHidden_);
    errorBox_->setVisible(errorText_.has_value());
    errorBox_->setText(errorText_.value_or(QString()));
    signIn_->setEnabled(!busy_);
    signIn_->setBusy(busy_, QStringLiteral("Doğrulanıyor…"), 18);
    forgot_->setEnabled(!busy_);
    register_->setEnabled(!busy_);
}

// Chooses between two panels and a single column by the page's width, then centres the card.
// Margins, logo and gap are touched just when the mode changes, or on the first run through
// layoutApplied_, because twoPanel_ alone can't tell that nothing was applied yet. The geometry is
// worked out on each call.
void LoginPage::applyLayout() {
    const bool twoPanel = width() >= kTwoPanelWidth;
    if (twoPanel != twoPanel_ || !layoutApplied_) {
        twoPanel_ = twoPanel;
        layoutApplied_ = true;
        intro_->setVisible(twoPanel);
        largeLogo_->setVisible(!twoPanel);
        auto *column = static_cast<QVBoxLayout *>(formBody_->layout());
        if (twoPanel)
            column->setContentsMargins(54, 48, 54, 48);
        else
            column->setContentsMargins(28, 34, 28, 34);
        // The gap under the large logo.
        if (auto *gap = column->itemAt(1)->spacerItem()) {
            // In a single column the logo is visible and gets 18 pixels below it; with two panels
            // it is hidden and the gap closes. A spacer changed after it was added takes effect
            // once the layout is invalidated.
            gap->changeSize(0, twoPanel ? 0 : 18, QSizePolicy::Minimum, QSizePolicy::Fixed);
            column->invalidate();
        }
    }
    const int margin = 24;
    // Keeps 24 pixels free on both sides and stops at 1120: a page 1300 wide gives a card of 1120
    // at x = 90, a page 800 wide gives 752 at x = 24. The outer max keeps a tiny page from
    // producing a negative size.
    const int cardWidth = std::max(0, std::min(1120, width() - 2 * margin));
    int cardHeight = 660;
    if (!twoPanel_) {
        // The card's border and its layout's margins stand around the form on every side.
        const QMargins around = card_->contentsMargins() + card_->layout()->contentsMargins();
        // The wrapping labels make the form's height depend on its width, so it is asked for the
        // width left inside the card. A negative answer means the layout has no such dependency,
        // and the size hint is used instead.
        int formHeight = formBody_->heightForWidth(cardWidth - around.left() - around.right());
        if (formHeight < 0) formHeight = formBody_->sizeHint().height();
        cardHeight = formHeight + around.top() + around.bottom();
    }
    // A page 600 high limits a card of 660 to 552, placed at y = 24. Content that no longer fits
    // is reached through the form's scroll area.
    cardHeight = std::max(0, std::min(cardHeight, height() - 2 * margin));
    card_->setGeometry((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight);
}

void LoginPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyLayout();
}

// Lays the card out again before the page appears and puts the cursor in the address field each
// time it is shown.
void LoginPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applyLayout();
    email_->setFocus();
}

// Runs one sign-in; a second Enter or click during the await returns at once because of busy_. The
// typed values are copied before the await, and the field marks afterwards are judged by these
// copies, so edits made in the meantime don't affect them.
QCoro::Task<> LoginPage::_submit() {
    if (busy_) co_return;
    busy_ = true;
    errorText_.reset();
    // Without this reset, the next status signal after a refusal would take the refusal for an old
    // waiting notice and replace it with the store's message.
    showsConnectionWait_ = false;
    render();
    QPointer<LoginPage> self(this);
    const QString email = email_->text();
    const QString password = password_->text();
    const std::optional<QString> answer = co_await ops_.signIn(email, password);
    // After a sign-in the root view has usually replaced the page by now.
    if (!self || !isVisible()) co_return;
    busy_ = false;
    errorText_ = answer;
    render();
    // A refusal the typed text explains points at its field: an address without "@", a short password.
    QLineEdit *wrong = nullptr;
    if (answer && !email.contains(QLatin1Char('@')))
        wrong = email_;
    else if (answer && password.size() < 8)
        wrong = password_;
    markFieldError(email_, wrong == email_);
    markFieldError(password_, wrong == password_);
    if (wrong) wrong->setFocus();
}

// Recomputes the error text from the store's connection state. While the engine waits, the message
// gains the promise of an automatic sign-in; when the wait ends, the store's reason replaces it,
// or the box is cleared if the phase is neither error nor disconnected. With no wait now or
// before, the text stays as it is, so a refusal from _submit() survives status signals.
void LoginPage::_showConnectionWait() {
    // A running sign-in owns the error text and sets it when it finishes, so status changes during
    // it are ignored.
    if (busy_) return;
    const StoreFace &face = faceOf(store_);
    const bool waiting = store_.cloudEngine().waitingForConnection() && face.cloudPhase == CloudSyncPhase::error;
    std::optional<QString> text = errorText_;
    if (waiting)
        text = face.cloudMessage +
               QStringLiteral("\nBağlantı gelince oturumunuz kendiliğinden açılır; şifre girmeniz gerekmez.");
    else if (showsConnectionWait_)
        // The wait ended without the session (it is no longer valid): the store's reason replaces the promise.
        text = face.cloudPhase == CloudSyncPhase::error || face.cloudPhase == CloudSyncPhase::disconnected
                   ? std::optional(face.cloudMessage)
                   : std::nullopt;
    // Remembers that the text on display is the waiting notice. It must be updated before the
    // early return below, and after the branch above that reads the previous value.
    showsConnectionWait_ = waiting;
    if (errorText_ == text) return;
    errorText_ = text;
    render();
}

// Fills in an address that the store learns after the page was built. It acts on a visible page
// with an empty, never edited field, so it can't overwrite what the user typed or an address
// already there.
void LoginPage::_syncRememberedIdentity() {
    if (!isVisible() || emailEdited_ || !email_->text().isEmpty() || !ops_.rememberedEmail) return;
    const QString remembered = ops_.rememberedEmail().trimmed();
    if (!remembered.isEmpty()) email_->setText(remembered);
}

// Opens the reset dialog with a trimmed copy of the typed address and waits until it has closed.
QCoro::Task<> LoginPage::_showForgotPassword() {
    if (busy_) co_return;
    QPointer<QDialog> dialog = new ForgotPasswordDialog(email_->text().trimmed(), ops_.sendPasswordReset, this);
    co_await showDialogAndWait(dialog);
    co_await waitForDialogRouteToSettle();
    // The page is the dialog's parent and destroys it if the page goes first; the pointer is then
    // null and nothing is deleted twice. No page member is used after the awaits, so the coroutine
    // can finish even without the page.
    if (dialog) dialog->deleteLater();
}

// Follows the same steps as the reset dialog, but passes the store on. The dialog's result isn't
// read here; what the store reports afterwards reaches the page through the signals connected in
// the constructor.
QCoro::Task<> LoginPage::_showBusinessRegistration() {
    if (busy_) co_return;
    QPointer<QDialog> dialog = new BusinessRegistrationDialog(store_, this);
    co_await showDialogAndWait(dialog);
    co_await waitForDialogRouteToSettle();
    if (dialog) dialog->deleteLater();
}
