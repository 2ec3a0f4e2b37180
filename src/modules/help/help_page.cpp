/*
 * Builds the help screen from fixed texts: five tabs above a stack of five scrolling pages, each
 * page a column of cards. Small builder functions return widgets without a parent; pageScroll and
 * then the page stack take them in, so Qt's parent tree ends up owning them. The constructor does
 * all the building once, and after that only signals act: a tab change turns the stack, a header
 * click opens its bullets, and buttons copy the support address or open the licence dialogs. Tab
 * bar and stack are tied by index alone, so a page must enter both in the same order. The dialogs
 * are coroutines, so waiting for one does not block the click handler that started it.
 */
#include "modules/help/help_page.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <initializer_list>

#include "core/store/store_face.h"
#include "kit/dialog_barrier.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"

namespace {

// A reference, not a copy, so it shows the theme's own colour object instead of a value frozen
// while static objects are being set up.
const QColor &kPrimary = theme::primary;

// Upper limit only, in logical pixels: in a narrower window the column shrinks with it.
constexpr int kMaxContentWidth = 1120;

// Holds views, not copies, of the texts. The array behind bullets comes from the caller's braced
// list and lives only until the full expression with the guideSection call ends, so a Section must
// not be stored or captured for later; guideSection turns everything into labels before it
// returns.
struct Section {
    QIcon icon;
    // UTF-8 bytes, since the titles hold Turkish letters; they must be decoded with fromUtf8, not
    // fromLatin1.
    const char *title;
    // One row each, in this order. An empty list would still give a section that opens, showing
    // just the divider and some padding.
    std::initializer_list<const char *> bullets;
};

using kit::iconLabel;
using kit::paragraph;
using kit::textLabel;

// The two overloads share one name and the enum type picks the icon set, so the tab texts can mix
// both. A parameter called icon, as in introCard, hides them inside that function.
QIcon icon(LineIcon kind, const QColor &colour = kPrimary) { return lineIcon(kind, colour); }
QIcon icon(AppIcon kind, const QColor &colour = kPrimary) { return appIcon(kind, colour); }

// A small filled square in front of each bullet text.
class SquareBullet : public QWidget {
public:
    // The fixed width makes all bullet texts start at the same x. No layout can stretch the
    // widget, so the fixed coordinates in paintEvent stay right.
    SquareBullet() { setFixedSize(12, 18); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        // Covers x 2 to 6 and y 7 to 11, so the centre is about halfway down the 18 px box. As
        // guideSection aligns the box to the top of its row, the square stays near the first line
        // when the text wraps.
        painter.fillRect(QRect(2, 7, 5, 5), kPrimary);
    }
};

// _PageScroll: a column of blocks at most 1120 wide, centred at the top, scrolling vertically.
QScrollArea *pageScroll(std::initializer_list<QWidget *> blocks) {
    // Still without a parent when returned; the caller has to put it into a parent or delete it.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("helpPageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the viewport's width. Without it the content would keep its own
    // preferred size, and wrapped text would not reflow when the window is resized.
    scroll->setWidgetResizable(true);
    // With no sideways scrolling, whatever is wider than the viewport is cut off, so a block put
    // on a page must be able to shrink or wrap.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *outer = new QWidget;
    outer->setObjectName(QStringLiteral("helpPageContent"));
    auto *centre = new QHBoxLayout(outer);
    centre->setContentsMargins(20, 20, 20, 20);
    auto *column = new QWidget;
    column->setMaximumWidth(kMaxContentWidth);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The layout already sits on column, so adding a block also makes column its parent. A widget
    // can therefore be on one page only.
    for (QWidget *block : blocks) layout->addWidget(block);
    // Takes the spare height when the blocks are shorter than the viewport, so the cards stay at
    // the top at their natural height.
    layout->addStretch(1);
    // Both sides take what the column cannot use beyond its 1120.
    centre->addStretch(1);
    // The factor 1000 against 1 and 1 gives the column nearly all the width until its maximum
    // stops it. In a 1440 px viewport 1400 remain inside the margins: the column gets 1120 and
    // each side 140. In an 840 px viewport 800 remain and the sides get about one pixel each.
    centre->addWidget(column, 1000);
    centre->addStretch(1);
    // Done last because QScrollArea expects the widget to have its layout by now. It also hands
    // outer, and with it all the blocks, to the scroll area.
    scroll->setWidget(outer);
    return scroll;
}

// _IntroCard
QWidget *introCard(const QIcon &icon, const QString &title, const QString &text) {
    auto *card = kit::cardBox("helpIntroCard");
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(14);
    // Top alignment keeps the icon beside the heading; otherwise it would drift to the middle as
    // the paragraph wraps onto more lines.
    row->addWidget(iconLabel(icon, 30), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *heading = textLabel(title, 18, QFont::Bold);
    heading->setObjectName(QStringLiteral("helpIntroTitle"));
    texts->addWidget(heading);
    texts->addWidget(paragraph(text));
    // The texts layout has no parent until here; this call makes the card the parent of its
    // labels. The stretch of 1 gives the texts all the width the icon leaves.
    row->addLayout(texts, 1);
    return card;
}

// _GuideSection: a card with a tile that opens to show its bullets; collapsed at first, each on its own.
QWidget *guideSection(const Section &section) {
    // Decoded once and used for both the property and the heading, so the two cannot differ.
    const QString title = QString::fromUtf8(section.title);
    auto *card = kit::cardBox("guideSection");
    // All sections are built with the same names, so this dynamic property is what lets outside
    // code tell one card from another.
    card->setProperty("title", title);
    auto *column = new QVBoxLayout(card);
    // One pixel on each side keeps the header's hover fill from covering the card's edge.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    // The whole header row is one button with labels laid on top of it, so a click anywhere along
    // the row can toggle the section. The button has no text or icon of its own.
    auto *header = new QToolButton;
    header->setObjectName(QStringLiteral("guideSectionHeader"));
    // The checked state is the section's open state; there is no other record of it. Each header
    // has its own, so opening one section leaves the others as they were.
    header->setCheckable(true);
    header->setAutoRaise(true);
    header->setCursor(Qt::PointingHandCursor);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A QToolButton computes its size hint from its own text and icon and ignores a layout placed
    // on it, so without this minimum the row would be squeezed. 48 less the two 8 px margins
    // leaves 32 px, enough for the 22 px icon.
    header->setMinimumHeight(48);
    // The colour is written into the sheet when the section is built, so a later change of the
    // theme value would not reach sections that already exist.
    header->setStyleSheet(QStringLiteral("QToolButton#guideSectionHeader { border: none; background: transparent; }"
                                         " QToolButton#guideSectionHeader:hover { background: %1; }")
                              .arg(theme::chipBackground.name()));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 8, 14, 8);
    headerRow->setSpacing(12);
    headerRow->addWidget(iconLabel(section.icon, 22));
    auto *heading = textLabel(title, 14, QFont::Bold);
    // The label lies over the button, so it has to let the mouse through for the press and the
    // hover to reach the header. The chevron below needs the same.
    heading->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(heading, 1);
    auto *chevron = new kit::PlainLabel;
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The unturned arrow matches the closed body. It has to be drawn here because toggled is not
    // emitted for the state a button starts in.
    chevron->setPixmap(appIcon(AppIcon::arrowDropDown, theme::mutedText).pixmap(20, 20));
    headerRow->addWidget(chevron);
    column->addWidget(header);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("guideSectionBody"));
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // Belongs to the body rather than the card, so a closed section shows no line under its
    // header.
    bodyLayout->addWidget(kit::divider("guideSectionDivider"));
    auto *bullets = new QVBoxLayout;
    bullets->setContentsMargins(18, 12, 18, 14);
    bullets->setSpacing(8);
    // Reads the caller's array while it is still alive; each text is copied into a QString before
    // the next step.
    for (const char *bullet : section.bullets) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new SquareBullet, 0, Qt::AlignTop);
        auto *text = paragraph(QString::fromUtf8(bullet));
        text->setObjectName(QStringLiteral("guideBullet"));
        // The stretch gives the text the rest of the row, which sets the width at which it wraps.
        row->addWidget(text, 1);
        bullets->addLayout(row);
    }
    bodyLayout->addLayout(bullets);
    // An explicit hide outlasts the later showing of the parents, so the section is still closed
    // when the page appears. A hidden widget takes no room in the layout, which leaves the closed
    // card only as tall as its header.
    body->hide();
    column->addWidget(body);

    // Passing body as the context ends the connection when body is destroyed. The captured
    // pointers need no guard of their own, because body, header and chevron all live under the
    // same card.
    QObject::connect(header, &QToolButton::toggled, body, [body, chevron](bool open) {
        // Showing or hiding the body makes the layouts work out the card's height again, and the
        // cards below move down or up.
        body->setVisible(open);
        QTransform turn;
        turn.rotate(open ? 180 : 0);
        // Starts from a fresh pixmap each time, so the angle is absolute: open gives 180 and
        // closed gives 0, however many clicks came before. A half turn of a square pixmap keeps
        // its size at 20 by 20, so the header does not shift.
        chevron->setPixmap(appIcon(AppIcon::arrowDropDown, theme::mutedText).pixmap(20, 20).transformed(turn));
    });
    return card;
}

// _LegalNotice
QWidget *legalNotice() {
    // Each call makes a new box. The privacy and terms pages both show this notice, and one widget
    // could not sit in two layouts.
    auto *box = new kit::PaintedBox(theme::warningTone.fill, theme::warningTone.border, 1, "helpLegalNotice");
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    // Border, fill, icon and text all take their colours from the same warning tone, so the box
    // stays consistent if the theme changes that tone.
    row->addWidget(iconLabel(icon(LineIcon::warning, theme::warningTone.text), 24), 0, Qt::AlignTop);
    row->addWidget(
        paragraph(QStringLiteral("Bu bölüm genel bir uyum bilgisi ve çalışma taslağıdır; hukuki danışmanlık yerine "
                                 "geçmez. Her işletmenin durumu farklıdır. Gerçek kullanımdan önce metinler "
                                 "işletmenin resmî bilgileriyle tamamlanmalı, hukuk ve mali danışmanlarınız "
                                 "tarafından gözden geçirilmelidir."),
                  13, theme::warningTone.text),
        1);
    return box;
}

// _InfoLine
QWidget *infoLine(const QString &label, const QString &value) {
    // Used for the version lines on the last tab and for the library list in showLicences, so a
    // change of layout here shows in both places.
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("helpInfoLine"));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *name = textLabel(label, 13, QFont::Normal, theme::mutedText);
    // Every line is a separate widget with its own layout, so nothing else would line the values
    // up. With 150 for the label and 8 of spacing, each value starts 158 px from the left edge of
    // its line.
    name->setFixedWidth(150);
    row->addWidget(name);
    auto *text = textLabel(value, 13, QFont::Bold);
    text->setObjectName(QStringLiteral("helpInfoValue"));
    row->addWidget(text, 1);
    return line;
}

// The numbers are typed into the titles, so putting in a section means renumbering those after it.
// The bullets are plain text with no link to the screens they describe: button names, the list of
// appointment states and the rules for stock or commission must be updated here by hand when the
// program changes.
QWidget *guideTab() {
    // The order inside the braces is the order on the page. Each entry builds a complete card
    // before pageScroll runs.
    return pageScroll({
        introCard(icon(AppIcon::rocket), QStringLiteral("Hızlı başlangıç"),
                  QStringLiteral("Size verilen e-posta adresi ve şifreyle giriş yapın. Ekranda yalnızca işletme "
                                 "sahibinin size açtığı bölümleri görürsünüz. İlk kullanımda önce personel, hizmet "
                                 "ve çalışma bilgilerini kontrol edin; ardından müşteri ve randevu kayıtlarıyla "
                                 "başlayın.")),
        guideSection({icon(AppIcon::lock),
                      "1. Giriş, kullanıcı ve yetkiler",
                      {"Kullanıcı hesaplarını işletme sahibi Kullanıcılar veya Personel ekranından açar.",
                       "Her çalışan kendi e-posta adresi ve geçici şifresiyle giriş yapar; ortak hesap kullanılmaz.",
                       "Geçici şifre ilk girişte değiştirilir.",
                       "Randevu, müşteri, kasa, stok, adisyon ve rapor yetkileri her kullanıcı için ayrı ayrı "
                       "sınırlandırılabilir.",
                       "İşten ayrılan personel silinmez, pasif yapılır; böylece geçmiş kayıtları korunur."}}),
        guideSection({icon(LineIcon::event),
                      "2. Randevu yönetimi",
                      {"Randevu, Randevular ekranında tarih, müşteri, hizmet, personel ve boş saat seçilerek "
                       "oluşturulur.",
                       "Yeni müşteri, randevu penceresinden çıkmadan hızlı kayıtla eklenebilir.",
                       "Detay düğmesi müşteri kartını ve randevunun notlarını açar.",
                       "Randevu durumları: Bekliyor, Onaylandı, Geldi, Tamamlandı, İptal veya Gelmedi.",
                       "Hizmet verildikten sonra ödeme için müşterinin açık adisyonuna eklenir."}}),
        guideSection({icon(LineIcon::personCard),
                      "3. Müşteri kartı ve geçmiş",
                      {"Müşteri kartında iletişim bilgileri, grup, özel fiyat, üyelik, sadakat puanı, uyarılar ve "
                       "notlar tutulur.",
                       "Alerji ve hassasiyet bilgileri yalnızca gerektiği kadar ve yetkili kullanıcılar "
                       "tarafından kaydedilir.",
                       "Geçmiş sekmesi her ziyareti hizmetler, ürünler, personel, ödeme ve kalan borçla birlikte "
                       "gösterir.",
                       "Profil fotoğrafı ve öncesi/sonrası fotoğrafları eklenebilir.",
                       "Hatalı kayıtlar talep üzerine düzeltilir; artık gerekmeyen veriler mevzuata uygun "
                       "şekilde silinir."}}),
        guideSection({icon(LineIcon::note),
                      "4. Adisyon, ürün satışı ve tahsilat",
                      {"Randevudaki hizmet \"Adisyona ekle\" ile müşterinin açık adisyonuna aktarılır.",
                       "Aynı ziyaretteki diğer hizmetler ve ürünler aynı adisyona eklenir.",
                       "Tahsilat nakit, kart, havale/EFT veya diğer yöntemlerle alınır.",
                       "Kısmi ödemede kalan tutar, tarihiyle birlikte müşteri borcu olarak kalır.",
                       "Adisyon tamamen kapandığında kasa, stok ve personel primi kesinleşir."}}),
        guideSection({icon(AppIcon::inventory),
                      "5. Stok, maliyet ve toptancı hesabı",
                      {"Stok kartında miktar, birim, alış ve satış fiyatı, kritik seviye ve tedarikçi tutulur.",
                       "Kritik seviyesinin altına düşen ürünler Ana Sayfa'da ve Stok ekranında kırmızı uyarıyla "
                       "gösterilir.",
                       "Toptancı alışında toplam, ödenen ve kalan tutarlar ayrı izlenir; kasaya yalnızca gerçek "
                       "ödemeler yansır.",
                       "Hizmet reçetesi tanımlıysa kullanılan malzemeler adisyon kapandığında stoktan düşer.",
                       "Sayım ve düzeltme hareketlerine açıklama yazılmalıdır."}}),
        guideSection({icon(LineIcon::payments),
                      "6. Personel maaş, prim ve avans",
                      {"Personel kartında aylık maaş ve standart prim yüzdesi tutulur.",
                       "Prim, iş ödendiğinde ve adisyon kapandığında kendiliğinden oluşur.",
                       "Avanslar tarih ve açıklamayla kaydedilir.",
                       "Personel finans detayı maaşı, primleri, avansları, ödemeleri ve kalan alacağı gösterir.",
                       "Bu ekranlar yasal bordronun yerini tutmaz."}}),
        guideSection({icon(LineIcon::book),
                      "7. Kasa ve raporlar",
                      {"Adisyon tahsilatları kasaya kendiliğinden gelir olarak işlenir.",
                       "Kira, malzeme ödemesi ve diğer giderler açıklama ve ödeme yöntemiyle girilir.",
                       "Günlük, aylık ve yıllık raporlar işletme yönetimine yardımcı olur.",
                       "Raporlar e-faturanın, vergi beyannamesinin veya yasal defter kayıtlarının yerini "
                       "tutmaz."}}),
        guideSection({icon(LineIcon::backup),
                      "8. Yedek alma ve geri yükleme",
                      {"Ayarlar ekranından elle yedek alın ve bir kopyasını cihazın dışında saklayın.",
                       "Otomatik yedek her gün alınır; eski yedekler seçilen saklama sayısına göre silinir.",
                       "Program, geri yüklemeden önce mevcut verinin güvenlik yedeğini alır.",
                       "Bir yedeği geri yüklemeyi en az ayda bir deneyin.",
                       "Cihaz değiştirmeden veya biçimlendirmeden önce harici yedek alın."}}),
        guideSection({icon(AppIcon::sync),
                      "9. Mobil–masaüstü bulut senkronizasyonu",
                      {"İlk cihaz, Ayarlar'daki bulut bölümünden işletmenin bulut hesabını oluşturur.",
                       "Diğer cihazlar aynı bulut e-posta adresi ve şifresiyle bu hesaba bağlanır.",
                       "İnternet yokken kayıtlar yerel veritabanında kalır; senkronizasyon daha sonra yeniden "
                       "denenir.",
                       "İki cihaz aynı kaydı değiştirdiğinde program üzerine yazmaz ve hangi kopyanın "
                       "tutulacağını sorar.",
                       "Buluttan veri indirilmeden önce güvenlik yedeği alınır.",
                       "Senkronizasyon harici yedeklerin yerini tutmaz."}}),
    });
}

// Opens with the legal notice instead of an intro card. The titles carry no numbers, so sections
// can be added or moved without touching the others. The statements on where data is kept and when
// it goes to the cloud describe the program's behaviour and must change with it.
QWidget *privacyTab() {
    return pageScroll({
        legalNotice(),
        guideSection({icon(LineIcon::privacy),
                      "Veri sorumluluğu kimdedir?",
                      {"Müşteri, personel, randevu, fotoğraf, sağlık ve ödeme verilerini giren işletme, kendi "
                       "faaliyeti için veri sorumlusudur.",
                       "İşleme amaçlarına, hukuki sebeplere, saklama sürelerine ve alıcılara işletme karar verir.",
                       "Yazılım sağlayıcısı yalnızca verilere eriştiği durumlarda (bulut senkronizasyonu, uzaktan "
                       "destek, kullanıcının paylaştığı dosyalar) veri işleyen, bazı durumlarda veri sorumlusu "
                       "olabilir.",
                       "Yerel kullanımda veriler cihazda kalır; bulut senkronizasyonunda yapılandırılan "
                       "barındırılan veritabanına aktarılır. Müşteri aydınlatma metni bu aktarımı belirtmelidir."}}),
        guideSection({icon(LineIcon::source),
                      "İşletmenin hazırlaması gereken belgeler",
                      {"Zorunlu unsurları içeren müşteri aydınlatma metni.",
                       "Aydınlatma metninden ayrı tutulan açık rıza metinleri.",
                       "Fotoğrafların arşivlenmesi ve reklamda kullanılması için ayrı ayrı alınan izinler.",
                       "Hizmet mesajlarından ayrı tutulan ticari ileti onayı.", "Saklama ve imha kuralları.",
                       "İlgili kişilerin başvurularını almak için bir başvuru kanalı."}}),
        guideSection({icon(LineIcon::healthShield),
                      "Alerji, sağlık notu ve fotoğraflar",
                      {"Alerji, hassasiyet ve sağlık bilgileri özel nitelikli kişisel veri sayılabilir.",
                       "Yalnızca hizmet için gerekli alanlar kaydedilir.",
                       "Bu alanları yalnızca yetkili kullanıcılar görmeli ve düzenlemelidir.",
                       "Fotoğraflar yalnızca alınan izinlerin kapsamında kullanılır."}}),
        guideSection({icon(LineIcon::security),
                      "Teknik ve idari tedbirler",
                      {"Her kullanıcı yalnızca işi için gereken yetkilerle çalışır.",
                       "Cihazlarda ekran kilidi, güncel işletim sistemi ve güvenilir koruma yazılımı kullanılır.",
                       "Şifreler paylaşılmaz; ayrılan personelin hesabı hemen pasif yapılır.",
                       "Çalışanlar kişisel verilerin gizliliği konusunda bilgilendirilir."}}),
        guideSection({icon(LineIcon::hourglass),
                      "Saklama, silme ve müşteri talepleri",
                      {"Her veri türü için bir saklama süresi belirlenir; süresi dolan veriler silinir, yok edilir "
                       "veya anonim hâle getirilir.",
                       "Müşterinin bilgi, düzeltme ve silme talepleri kayda alınır ve yasal süresi içinde "
                       "yanıtlanır.",
                       "Silmeden önce yasal saklama yükümlülükleri kontrol edilir."}}),
        guideSection({icon(LineIcon::warning),
                      "Veri kaybı veya ihlal şüphesi",
                      {"Cihaz kaybı, yetkisiz erişim veya yanlış gönderim fark edildiğinde ilgili şifreler hemen "
                       "değiştirilir.",
                       "Olay; tarihi, etkilenen veriler ve alınan önlemlerle birlikte kayda alınır.",
                       "Yasal bildirim yükümlülüğü olup olmadığı gecikmeden hukuk danışmanıyla "
                       "değerlendirilir."}}),
    });
}

// The section on updates sends the reader to the last tab, by its label, for the version of the
// legal texts. Renaming that tab in the constructor means changing this text as well.
QWidget *termsTab() {
    return pageScroll({
        legalNotice(),
        guideSection({icon(LineIcon::group),
                      "Kullanıcının sorumlulukları",
                      {"İşletme, girdiği verilerin doğruluğundan sorumludur.",
                       "Gerekli aydınlatma metinlerini ve onayları yürütür, kullanıcı yetkilerini düzenli olarak "
                       "gözden geçirir.",
                       "Harici yedek alır, yedekleri dener ve cihazlarının güvenliğini sağlar.",
                       "Programı hukuka aykırı veri toplama, izinsiz pazarlama veya takip için kullanmaz.",
                       "Ortak hesaplar ve paylaşılan şifrelerle yapılan işlemlerden kendisi sorumludur."}}),
        guideSection({icon(LineIcon::payments),
                      "Finans, muhasebe ve bordro uyarısı",
                      {"Kasa, adisyon, maliyet, prim ve rapor ekranları iç yönetim içindir.",
                       "Mali müşavir kayıtlarının, e-faturanın, vergi beyannamelerinin, bordronun veya ücret "
                       "pusulasının yerini tutmaz.",
                       "Resmî vergi, sosyal güvenlik, iş ve tüketici konuları yetkin uzmanlarla yürütülür.",
                       "Maliyet ve kârlılık rakamları ancak girilen fiyat, miktar ve oranlar kadar doğrudur."}}),
        guideSection({icon(LineIcon::send),
                      "WhatsApp, SMS ve ticari iletiler",
                      {"Randevu hatırlatması gibi hizmet mesajları ile kampanya mesajları birbirinden ayrılır.",
                       "Kampanya ve tanıtım mesajları yalnızca ticari ileti onayı veren müşterilere gönderilir.",
                       "Onay kayıtları İleti Yönetim Sistemi kurallarına uygun tutulur; ret talepleri gecikmeden "
                       "işlenir.",
                       "WhatsApp mesajları kullanıcının kendi hesabından gönderilir; program mesajı yalnızca "
                       "hazırlar."}}),
        guideSection({icon(LineIcon::info),
                      "Hizmetin sürekliliği ve sorumluluğun sınırları",
                      {"Program; internet bağlantısı, cihaz arızası veya üçüncü taraf hizmetlerindeki "
                       "kesintilerden etkilenebilir.",
                       "Veri kaybına karşı düzenli ve harici yedek almak işletmenin sorumluluğundadır.",
                       "Programın hatalı veya eksik kullanımından doğan sonuçlardan işletme sorumludur."}}),
        guideSection({icon(AppIcon::sync),
                      "Güncellemeler ve metinlerin değişmesi",
                      {"Program ve bu metinler mevzuat değişikliklerine ve yeni özelliklere göre güncellenebilir.",
                       "Yasal belge sürümü Hakkında ve Destek sekmesinde gösterilir.",
                       "Önemli değişikliklerden sonra işletmenin kendi metinleri de gözden geçirilmelidir."}}),
    });
}

// Repeats some advice from section 8 of the guide, such as the monthly trial restore and the
// backup made before a restore, so a change to one text usually needs the other too. The advised
// 15 copies is only text and sets nothing.
QWidget *backupSecurityTab() {
    return pageScroll({
        introCard(icon(LineIcon::security), QStringLiteral("3-2-1 yedekleme yaklaşımı"),
                  QStringLiteral("Önemli verilerin en az üç kopyasını tutun: çalışan veri, ayrı bir yerel veya "
                                 "harici yedek ve başka güvenli bir yerde ikinci bir yedek. Tek bir telefon, tek "
                                 "bir bilgisayar ya da tek bir bulut klasörü yeterli değildir.")),
        guideSection({icon(LineIcon::backup),
                      "Önerilen yedekleme düzeni",
                      {"Günlük otomatik yedeği açık tutun ve en az 15 kopya saklayın.",
                       "Her iş gününün sonunda veya yoğun veri girişinden sonra elle yedek alın.",
                       "Haftada bir, bir yedeği şifreli bir USB belleğe, işletmeye ait bir bulut alanına veya "
                       "ikinci bir cihaza kopyalayın.",
                       "Geri yüklemeyi ayda bir deneyin.",
                       "Cihaz değiştirmeden, biçimlendirmeden, programı kaldırmadan veya büyük bir güncellemeden "
                       "önce yedek alın."}}),
        guideSection({icon(LineIcon::security),
                      "Geri yükleme güvenliği",
                      {"Yedeğin doğru işletmeye ait olduğunu ve tarihini kontrol edin.",
                       "Program, geri yüklemeden önce mevcut durumun yedeğini alır.",
                       "Geri yüklemeden sonra müşteri, randevu, kasa, açık adisyon, stok ve personel finansından "
                       "örnek kayıtları kontrol edin.",
                       "Kaynağı şüpheli yedekleri açmayın.",
                       "Geri yükleme başarısız olursa hata mesajını ve yedek dosyasını destek için saklayın."}}),
        guideSection({icon(AppIcon::lock),
                      "Yedek dosyasını koruma",
                      {"Yedekler müşterilerin kişisel verilerini içerir; yetkisiz kişilerin eline geçmemelidir.",
                       "Bulut sürücüler işletme hesaplarıyla ve iki adımlı doğrulamayla kullanılır.",
                       "USB bellekler ortada bırakılmaz.",
                       "Desteğe gönderilen veriler gerekli olanla sınırlı tutulur ve güvenli yolla gönderilir.",
                       "Silinen yedeklerin geri dönüşüm kutusundaki ve sürüm geçmişindeki kopyaları da saklama "
                       "politikasına uyar."}}),
    });
}

// Runs at once up to the co_await, then returns to the caller; the rest follows when the wait
// ends. The owner may be gone by then, so nothing after the wait uses it. It must not be null on
// entry, because its window becomes the parent.
QCoro::Task<> showAboutQt(QWidget *owner) {
    // The box is a child of the owner's window and can be destroyed with it during the wait; the
    // QPointer then turns null instead of dangling. qVersion() gives the Qt version the program is
    // running with, which can differ from the one it was compiled against.
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Information, QStringLiteral("Qt hakkında"),
                                                QStringLiteral("Bu program Qt %1 ile yapılmıştır. Qt, GNU LGPL 3.0 "
                                                               "lisansıyla kullanılır: https://www.qt.io/licensing/")
                                                    .arg(QString::fromLatin1(qVersion())),
                                                QMessageBox::Close, owner->window());
    box->setObjectName(QStringLiteral("aboutQtDialog"));
    // Set up before the wait, while both the box and its owner are certain to exist.
    closeWithOwner(box, owner);
    co_await showDialogAndWait(box.data());
    // A closed dialog would otherwise stay as a hidden child of the window, one more for each
    // opening. deleteLater waits for the event loop, so the box is not destroyed in the middle of
    // a signal it may still be sending.
    if (box) box->deleteLater();
}

// The licences of the libraries the program is built with; the toolkit's own page is one button away.
QCoro::Task<> showLicences(QWidget *owner) {
    // Follows the same pattern as showAboutQt: child of the owner's window, watched by a QPointer
    // across the wait, deleted afterwards.
    QPointer<QDialog> dialog = new QDialog(owner->window());
    dialog->setObjectName(QStringLiteral("licencesDialog"));
    dialog->setWindowTitle(QStringLiteral("Açık kaynak lisansları"));
    closeWithOwner(dialog, owner);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    column->addWidget(textLabel(QStringLiteral("Açık kaynak lisansları"), 18, QFont::Bold));
    // Pairs of library and licence, kept by hand. The loop below takes its length from the array,
    // so a new library needs only a new row here.
    const char *lines[][2] = {
        {"Qt 6", "GNU LGPL 3.0"},
        {"QCoro", "MIT"},
        {"simdjson", "Apache 2.0"},
        {"nlohmann/json", "MIT"},
        {"SQLite", "Kamu malı (public domain)"},
        {"libxlsxwriter", "BSD 2-Clause"},
        {"zxing-cpp", "Apache 2.0"},
        {"DejaVu yazı tipleri", "Bitstream Vera / Kamu malı"},
    };
    for (const auto &line : lines) column->addWidget(infoLine(QString::fromUtf8(line[0]), QString::fromUtf8(line[1])));
    auto *buttons = new QDialogButtonBox;
    // The action role has no closing meaning, so the licence dialog stays open behind the Qt box.
    QPushButton *aboutQt = buttons->addButton(QStringLiteral("Qt hakkında"), QDialogButtonBox::ActionRole);
    QPushButton *close = buttons->addButton(QStringLiteral("Kapat"), QDialogButtonBox::RejectRole);
    // Giving the button as owner makes this dialog the parent window of the Qt box, so that box
    // opens over the licences. A QCoro task starts at once and keeps going after its Task object
    // is destroyed, so the local may go out of scope while the box is open.
    QObject::connect(aboutQt, &QPushButton::clicked, dialog, [aboutQt] { auto task = showAboutQt(aboutQt); });
    // The button box's own rejected signal is connected to nothing, so this connection is what
    // makes the button close the dialog and end the wait.
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    column->addWidget(buttons);
    co_await showDialogAndWait(dialog.data());
    // If a Qt box is still open, it goes too, being a child of this dialog; the QPointer in
    // showAboutQt then becomes null.
    if (dialog) dialog->deleteLater();
}

}  // namespace

// standAlone decides only whether the title bar is built; the tabs are the same either way.
// Whether the page is a window of its own is asked separately through isWindow(), since a
// stand-alone page can also lie over another widget as its child.
HelpLegalPage::HelpLegalPage(AppStore &store, bool standAlone, QWidget *parent)
    : QWidget(parent), standAlone_(standAlone) {
    Q_UNUSED(store);  // nothing the tabs show comes from the store
    setObjectName(QStringLiteral("helpLegalPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (standAlone_) {
        auto *bar = new QWidget;
        bar->setObjectName(QStringLiteral("helpTitleBar"));
        bar->setAttribute(Qt::WA_StyledBackground);
        theme::styleFrame(bar, theme::surface);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(8, 6, 16, 6);
        row->setSpacing(8);
        auto *back = new QToolButton;
        back->setObjectName(QStringLiteral("helpBackButton"));
        back->setIcon(appIcon(AppIcon::arrowBack, kPrimary));
        back->setIconSize(QSize(22, 22));
        back->setAutoRaise(true);
        back->setToolTip(QStringLiteral("Geri"));
        // The signal goes out first and the page closes itself only when it is a window; as a
        // child it stays until whoever listens removes it. The page is still used after the
        // signal, so a handler must not delete it directly; deleteLater is fine.
        connect(back, &QToolButton::clicked, this, [this] {
            Q_EMIT closeRequested();
            if (isWindow()) close();
        });
        row->addWidget(back);
        auto *title = textLabel(QStringLiteral("Kullanım Kılavuzu ve Yasal Metinler"), 18, QFont::Bold);
        title->setObjectName(QStringLiteral("helpTitle"));
        row->addWidget(title, 1);
        column->addWidget(bar);
        // Taken from the heading, so the window and the bar show the same words. A child widget
        // has no title bar of its own, hence the check.
        if (isWindow()) setWindowTitle(title->text());
    }

    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("helpTabStrip"));
    // Needed for a plain QWidget to paint the background and the bottom border from the style
    // sheet below.
    strip->setAttribute(Qt::WA_StyledBackground);
    // The object name in the selector keeps the background and border on the strip itself; a bare
    // rule would also apply to the tab bar inside it.
    strip->setStyleSheet(QStringLiteral("QWidget#helpTabStrip { background: %1; border-bottom: 1px solid %2; }")
                             .arg(theme::surface.name(), theme::divider.name()));
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(8, 0, 8, 0);
    // A bare tab bar holds no pages; it only reports an index, which the connection at the end
    // passes to pages_.
    tabs_ = new QTabBar;
    tabs_->setObjectName(QStringLiteral("helpTabs"));
    // Tabs keep their natural width instead of sharing out the whole strip.
    tabs_->setExpanding(false);
    // In a window too narrow for all five tabs, arrow buttons keep the last ones reachable.
    tabs_->setUsesScrollButtons(true);
    // The strip draws its own bottom line, so the bar's base line would be a second one.
    tabs_->setDrawBase(false);
    tabs_->setIconSize(QSize(18, 18));
    // Unselected tabs have a bottom border too, transparent but also 2 px, so a tab keeps its
    // height and its text does not jump when it is selected.
    tabs_->setStyleSheet(QStringLiteral("QTabBar::tab { background: transparent; border: none; padding: 12px 16px;"
                                        " border-bottom: 2px solid transparent; color: %1; }"
                                        " QTabBar::tab:selected { border-bottom: 2px solid %2; color: %2;"
                                        " font-weight: 700; }")
                             .arg(theme::mutedText.name(), kPrimary.name()));
    // The bar takes the strip's width, so the tabs never scroll while the window has room for them; they still
    // start at the left.
    stripRow->addWidget(tabs_, 1, Qt::AlignBottom);
    column->addWidget(strip);

    pages_ = new QStackedWidget;
    pages_->setObjectName(QStringLiteral("helpPages"));
    // The stack takes all the height left over, while the title bar and the strip keep theirs.
    column->addWidget(pages_, 1);

    // The one place that adds a tab and its page together, which keeps their indexes equal. The
    // order of the calls is the order of the tabs; adding to just one side would make every later
    // tab open the wrong page.
    auto addTab = [this](const QIcon &tabIcon, const QString &label, QWidget *content) {
        tabs_->addTab(tabIcon, label);
        pages_->addWidget(content);
    };
    addTab(icon(LineIcon::book), QStringLiteral("Kullanım Kılavuzu"), guideTab());
    addTab(icon(LineIcon::privacy), QStringLiteral("KVKK ve Gizlilik"), privacyTab());
    addTab(icon(LineIcon::gavel), QStringLiteral("Kullanım Koşulları"), termsTab());
    addTab(icon(LineIcon::backup), QStringLiteral("Yedekleme ve Güvenlik"), backupSecurityTab());

    // Hakkında ve Destek
    auto *about = kit::cardBox("helpAboutCard");
    // Built here and not in a free function like the other pages, because its buttons need this
    // page: one calls copyEmail and the other passes it as the owner of the licence dialog.
    auto *aboutColumn = new QVBoxLayout(about);
    aboutColumn->setContentsMargins(18, 18, 18, 18);
    aboutColumn->setSpacing(12);
    auto *identity = new QHBoxLayout;
    identity->setSpacing(14);
    auto *emblem = new kit::PlainLabel;
    emblem->setObjectName(QStringLiteral("helpAppIcon"));
    // The same 48 as the pixmap asked for below, so the emblem fills the label without being cut.
    emblem->setFixedSize(48, 48);
    emblem->setAlignment(Qt::AlignCenter);
    emblem->setPixmap(brandEmblemPixmap(48));
    identity->addWidget(emblem, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    auto *appTitle = textLabel(QStringLiteral("Randevu Takip ve İşletme Yönetimi"), 18, QFont::Bold);
    appTitle->setObjectName(QStringLiteral("helpAppTitle"));
    names->addWidget(appTitle);
    names->addWidget(paragraph(QStringLiteral("Veteriner kliniği için randevu, hasta sahibi, adisyon, kasa, stok ve "
                                              "klinik kayıtlarını tek yerde tutan işletme yazılımı."),
                               13, theme::mutedText));
    identity->addLayout(names, 1);
    aboutColumn->addLayout(identity);
    // The macro must expand to a plain string literal, because QStringLiteral builds its data at
    // compile time and does not take a char pointer.
    aboutColumn->addWidget(infoLine(QStringLiteral("Uygulama sürümü"), QStringLiteral(VORLA_APP_VERSION)));
    // Typed in by hand and separate from the program version; it has to be raised here when the
    // texts in privacyTab or termsTab change.
    aboutColumn->addWidget(infoLine(QStringLiteral("Yasal belge sürümü"), QStringLiteral("1.0 — 30.07.2026")));

    auto *support = new kit::PaintedBox(theme::windowBackground, theme::outline, 1, "helpSupportBox");
    auto *supportRow = new QHBoxLayout(support);
    supportRow->setContentsMargins(14, 10, 10, 10);
    supportRow->setSpacing(10);
    supportRow->addWidget(iconLabel(icon(AppIcon::mail), 22));
    auto *supportTexts = new QVBoxLayout;
    supportTexts->setSpacing(2);
    supportTexts->addWidget(textLabel(QStringLiteral("Destek"), 12, QFont::Normal, theme::mutedText));
    auto *email = textLabel(kSupportEmail, 14, QFont::Bold);
    email->setObjectName(QStringLiteral("helpSupportEmail"));
    // Lets the reader select the address with the mouse or the keyboard, as a second way to copy
    // it besides the button.
    email->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    supportTexts->addWidget(email);
    supportRow->addLayout(supportTexts, 1);
    auto *copy = new QPushButton(icon(LineIcon::copy), QStringLiteral("Kopyala"));
    copy->setObjectName(QStringLiteral("helpCopyEmail"));
    setButtonKind(copy, ButtonKind::outlined);
    connect(copy, &QPushButton::clicked, this, &HelpLegalPage::copyEmail);
    supportRow->addWidget(copy);
    aboutColumn->addWidget(support);

    auto *licences = new QPushButton(icon(LineIcon::code), QStringLiteral("Açık kaynak lisansları"));
    licences->setObjectName(QStringLiteral("helpLicences"));
    setButtonKind(licences, ButtonKind::outlined);
    // The page is passed as a parameter, so the coroutine keeps its own copy of the pointer and
    // does not depend on the lambda's capture while the dialog is open.
    connect(licences, &QPushButton::clicked, this, [this] { auto task = showLicences(this); });
    // Left alignment keeps the button at its natural width; without it the column would stretch it
    // across the card.
    aboutColumn->addWidget(licences, 0, Qt::AlignLeft);
    aboutColumn->addWidget(paragraph(
        QStringLiteral("Destek talebinde program sürümünü, cihaz türünü, sorunun yaşandığı ekranı ve görünen hata "
                       "mesajını belirtin. Müşteri verisi veya yedek dosyası göndermeden önce bunların gerçekten "
                       "gerekli olup olmadığını ve nasıl güvenli biçimde gönderileceğini değerlendirin."),
        12, theme::mutedText));

    // The last tab, index 4. The about card has no parent until pageScroll takes it in here.
    addTab(icon(LineIcon::support), QStringLiteral("Hakkında ve Destek"),
           pageScroll({about, guideSection({icon(LineIcon::source),
                                            "Mevzuat dayanakları",
                                            {"6698 sayılı Kişisel Verilerin Korunması Kanunu ve ikincil "
                                             "düzenlemeleri.",
                                             "Aydınlatma Yükümlülüğünün Yerine Getirilmesinde Uyulacak Usul ve "
                                             "Esaslar Hakkında Tebliğ.",
                                             "Kişisel Verilerin Silinmesi, Yok Edilmesi veya Anonim Hale "
                                             "Getirilmesi Hakkında Yönetmelik.",
                                             "6563 sayılı Elektronik Ticaretin Düzenlenmesi Hakkında Kanun.",
                                             "Ticari İletişim ve Ticari Elektronik İletiler Hakkında Yönetmelik "
                                             "ve İleti Yönetim Sistemi kuralları.",
                                             "İşletmeye uygulanabilecek mesafeli satış, abonelik, tüketici, "
                                             "vergi, sosyal güvenlik ve iş mevzuatı."}})}));

    // Connected once all pages are in, so every index the bar can report has a page. The tab index
    // is passed on unchanged: choosing the third tab sends 2, which is the page from termsTab.
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    // The first tab added is already current, so this call changes nothing and sends no signal.
    // That is why the next line sets the stack directly instead of relying on the connection.
    tabs_->setCurrentIndex(0);
    pages_->setCurrentIndex(0);
}

// Replaces whatever the clipboard held. The label on the page shows the same constant, so the
// copied address is the one the reader sees.
void HelpLegalPage::copyEmail() {
    QGuiApplication::clipboard()->setText(kSupportEmail);
    // The address is copied in either case; the message is left out when the slot is called while
    // the page is not on screen.
    if (isVisible()) showSnackBar(this, QStringLiteral("Destek e-posta adresi kopyalandı."));
}
