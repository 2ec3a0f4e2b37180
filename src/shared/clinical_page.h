#pragma once

// The one way a clinical page of a pet (a list, an editor, a record's detail) is opened over the program and
// closed again, and the pieces those pages share.

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "core/persistence/store_change.h"
#include "core/records/customer.h"
#include "core/records/local_date_time.h"
#include "kit/line_icons.h"
#include "kit/theme_icons.h"

class AppStore;
class StoreFace;
namespace kit {
class ElidedLabel;
}
class AreaRegistry;
class QBoxLayout;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// What the clinical pages of a pet are made with: the store, the other areas' actions, the owner and the pet.
struct PatientContext {
    AppStore &store;
    AreaRegistry &areas;
    std::shared_ptr<Customer> owner;
    CustomerLinkedProfile pet;

    // The owner's branch is the selected one: only then do the pages change records.
    bool branchMatches() const;
    // The owner's branch ("Mağaza" when not found).
    QString branchName() const;
    // The branch warning's text: "Bu hasta <owner's branch> mağazasına bağlı. Şu anda <selected branch> seçili. "
    // and what follows from it.
    QString branchMismatchText(const QString &consequence) const;
};

// A full page over the window: a top bar with the title, the page's actions and "Kapat", and a scrolling
// body in the compact form look. A page builds itself in `build`, which `rebuild` calls again after a change.
class ClinicalPage : public QWidget {
public:
    ClinicalPage(AppStore &store, const QString &objectName, QWidget *parent = nullptr);

    // Builds the whole page again (the title, the actions and the body) and shows it at once.
    void rebuild();

    // Leaves the page with a result (an editor's saved record); closing otherwise answers an invalid value.
    void finish(const QVariant &result);
    // Closes the page without a result.
    void leave();
    const QVariant &result() const { return result_; }
    QString title() const;
    // The width of the window the page fills: the top bar's actions follow it. A build that reads it is built
    // again when the window crosses one of the frame's steps (kFrameWidthSteps) while the page is open.
    int windowWidth() const;
    static constexpr int kFrameWidthSteps[] = {700, 980};

protected:
    void resizeEvent(QResizeEvent *event) override;

    // Builds the page: calls beginBody and fills the column it answers.
    virtual void build() = 0;
    // Empties the top bar's actions and the body (keeping the scroll position) for a new build.
    QVBoxLayout *beginBody(const QString &title);
    // The body's scroll area: a long list makes its rows as they come into sight (`kit::GrowingRows`).
    QScrollArea *scrollArea() const { return scroll_; }
    // An action of the top bar, left of "Kapat", in the order added.
    void addBarAction(QWidget *action);
    // Below 700 px of window width "Kapat" is an icon with its tooltip and carries `narrowKey`; called on each build.
    void setNarrowCloseKey(const QString &narrowKey);
    // Rebuilds once after any batch that names one of these collections, the current branch or the session.
    void followStore(std::vector<Collection> collections);
    // "Sil" / "Geri yükle" of a record's detail page: archiving asks first (`ask`), restoring does not; `apply`
    // changes the record and answers the store's refusal, which is shown. The archived record's page closes, the
    // restored one is built again.
    QCoro::Task<> archiveOrRestore(bool archiving, std::function<QCoro::Task<bool>()> ask,
                                   std::function<std::optional<QString>()> apply, bool leaveAfterRestore = false);

    AppStore &store_;

private:
    void scheduleRebuild();

    kit::ElidedLabel *title_;
    QHBoxLayout *actions_;
    QToolButton *close_;
    QScrollArea *scroll_;
    QWidget *pendingBody_ = nullptr;
    QVariant result_;
    std::vector<Collection> followed_;
    bool rebuildPending_ = false;
    // The window's width the last build read; none when it read none.
    mutable std::optional<int> builtAtWidth_;
};

// The question before a record is archived: the title and text given, "Vazgeç" and "Sil".
QCoro::Task<bool> confirmClinicalArchive(QWidget *owner, QString objectName, QString title, QString text);

// Shows the page over the whole window (also over an open dialog such as the customer card) until it is closed
// by "Kapat", Escape or `finish`; answers the page's result. The page is taken over.
QCoro::Task<QVariant> openClinicalPage(QWidget *context, ClinicalPage *page);
// The clinical pages open right now, the last opened last (tests and the shell find them so).
QList<ClinicalPage *> openClinicalPages();

// The time of day after a date was chosen ("Saat seç"); none when cancelled. Tests replace the dialog.
QCoro::Task<std::optional<QTime>> showTimeOfDayPicker(QWidget *context, QTime initial);
void setTimeOfDayPickerForTesting(std::function<std::optional<QTime>(QTime)> picker);
// The compact date picker and then the time picker: the chosen day at the chosen hour and minute, seconds zero;
// none when either was cancelled or the context went away meanwhile.
QCoro::Task<std::optional<LocalDateTime>> pickClinicalDateTime(QWidget *context, LocalDateTime firstDate,
                                                               LocalDateTime initial, LocalDateTime lastDate);

// The branch names of a patient's page: "Mağaza" when the branch is not found, "Seçili mağaza" for the
// selected one.
QString clinicalBranchName(const StoreFace &store, const QString &branchId);
QString clinicalSelectedBranchName(const StoreFace &store);
// The staff line of a record's card: "Personel belirtilmedi" without a staff id, "Personel kaydı bulunamadı" when
// no member has it, else the member's name.
QString clinicalStaffLine(const StoreFace &store, const QString &staffId);
// The patient strip of a clinical page, flagged while the owner's branch is not the selected one.
QWidget *clinicalPatientHeader(const StoreFace &store, const Customer &owner, const CustomerLinkedProfile &pet,
                               const QString &branchName, QWidget *trailing = nullptr);
// The warning in the error-container colour that changing controls are closed on this branch.
QWidget *clinicalBranchWarning(const QString &text, const char *objectName = "clinicalBranchWarning");
// Said on a pet's lists and history for a login that sees only its own staff member's records, so a partial
// history is never taken for the whole; null for a login that sees every record. The scope is the record's
// staff member: a stay or surgery of hers shows all of its care entries and readings, whoever wrote them.
inline const QString kClinicalScopeNote = QStringLiteral(
    "Yalnızca personel kaydınıza bağlı klinik kayıtlar gösteriliyor: başka personelin kayıtları ve personel "
    "belirtilmeden kaydedilenler burada yok. Size bağlı bir yatışın veya operasyonun takip notları ve ölçümleri "
    "ise, kim girmiş olursa olsun, o kayıtla birlikte görünür. Hastanın tüm geçmişini “Tüm personelin "
    "randevularına eriş” yetkisi olan bir hesap görür.");
QWidget *clinicalScopeNotice(const StoreFace &store);

// A top bar action that is a text button with its icon from 700 px of window width and an icon button with a
// tooltip below; both carry the key.
QWidget *clinicalBarAction(int windowWidth, LineIcon icon, const QString &text, const QString &toolTip,
                           const QColor &colour, const QString &key, std::function<void()> press);

// The search field of a clinical list with its clear button ("Aramayı temizle") while it holds any text.
QLineEdit *clinicalSearchField(const QString &label, const QString &hint, const char *objectName);
// The toolbar of a clinical list: the search field, the active/archive chip and the add button; in one row from
// 700 px, else the search above the chip and the button.
QWidget *clinicalListToolbar(QLineEdit *search, QWidget *chip, QWidget *add);
// The active/archive chip: "Aktif n" or "Arşiv n", drawn selected in the archive mode.
QPushButton *clinicalArchiveChip(bool archiveMode, int count, AppIcon activeIcon, std::function<void()> flip);
// The "⋮" button of a record's card: "Düzenle" (edit) and "Sil", or "Geri yükle" for an archived record (archive),
// unless other texts are given. The menu is made when pressed: a long list builds no menus.
QToolButton *clinicalRecordMenu(const QString &toolTip, const char *objectName, bool archived,
                                std::function<void()> edit, std::function<void()> archive,
                                const QString &archiveText = QStringLiteral("Sil"),
                                const QString &restoreText = QStringLiteral("Geri yükle"));
// A list's empty state: a bordered box with the icon and the text.
QWidget *clinicalEmptyState(AppIcon icon, const QString &text, const char *objectName);

// A labelled box that looks like a field and opens a picker when tapped (the dates, the staff member, a linked
// record); `clear`, when given, shows a close button ("Temizle" unless told) in place of the arrow.
class ClinicalPickField : public QWidget {
public:
    ClinicalPickField(const QString &label, AppIcon icon, const char *objectName, QWidget *parent = nullptr);

    void setValue(const QString &text);
    QString value() const;
    // None: taps do nothing.
    void setTap(std::function<void()> tap);
    void setClear(std::function<void()> clear, const QString &toolTip = QStringLiteral("Temizle"));

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    kit::ElidedLabel *value_;
    QToolButton *clear_;
    QLabel *arrow_;
    std::function<void()> tap_;
    std::function<void()> clearAction_;
};

// Where a staff field offers the members: the search dialog, or the full staff picker page.
enum class StaffPicking { dialog, page };

// The staff member of a clinical record ("Personel / hekim"): shows the chosen member's name and, when enabled,
// offers the active members of the branch. Once chosen, a member is replaced but never cleared.
class ClinicalStaffField : public ClinicalPickField {
public:
    ClinicalStaffField(AppStore &store, QString branchId, QString staffId, bool enabled,
                       std::function<void(const QString &)> changed, StaffPicking picking = StaffPicking::dialog,
                       QWidget *parent = nullptr);
    void setStaffId(const QString &staffId);
    const QString &staffId() const { return staffId_; }
    QCoro::Task<> pick();

private:
    AppStore &store_;
    QString branchId_;
    QString staffId_;
    std::function<void(const QString &)> changed_;
    StaffPicking picking_;
};

// A bordered block: the label in small heavy type over the value as selectable text.
QWidget *clinicalDetailBlock(const QString &label, const QString &value, const char *objectName = "detailBlock");
// A bordered block that puts the label and ":" in a column before the value: always with `inlineLabel`, else from
// 560 px of the block's width (below, the label stands above the value). The column is `labelWidth` wide, or by
// default 240 px from 1100 px of the block's width, 220 from 800, else 180. A blank value shows "Belirtilmedi".
QWidget *inlineDetailBlock(const QString &label, const QString &value, bool inlineLabel = false,
                           std::optional<int> labelWidth = std::nullopt, const char *objectName = "inlineDetailBlock");
// The label column of that block at a width of the block: 0 when the label stands above the value.
int inlineDetailLabelColumn(int width, bool inlineLabel, std::optional<int> labelWidth);
// The value of a detail: trimmed, or the fallback ("Belirtilmedi") when empty.
QString detailValue(const QString &text, const QString &fallback = QStringLiteral("Belirtilmedi"));

// Cells in columns by the available width, each (width − (n − 1) × gap) / n wide, lines as tall as their
// tallest cell.
class ColumnsGrid : public QWidget {
public:
    ColumnsGrid(std::vector<QWidget *> cells, std::function<int(int width)> columns, int gap, int lineGap,
                QWidget *parent = nullptr);
    int columnsAt(int width) const { return std::max(1, columns_(width)); }
    // False: each cell keeps its own height, at the top of its line.
    void setEqualHeights(bool equal) { equalHeights_ = equal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Both at the width the grid has once laid out: a height taken at a fixed width would stay as the page's
    // minimum and leave a blank stretch below a wider, shorter grid.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 600)}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    template <class F>
    void forEachLine(int width, F f) const;

    static int cellHeight(QWidget *cell, int width);

    std::vector<QWidget *> cells_;
    std::function<int(int)> columns_;
    int gap_;
    int lineGap_;
    bool equalHeights_ = true;
};
// Side by side in equal widths from `threshold` px of available width, else one above the other.
ColumnsGrid *sideBySide(std::vector<QWidget *> cells, int threshold, int gap = 10);
