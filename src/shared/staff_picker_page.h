#pragma once

// The full page on which a clinical editor chooses a staff member.

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>
#include <vector>

#include "shared/clinical_page.h"

struct StaffMember;
class QLineEdit;
class QVBoxLayout;

struct StaffPickerTexts {
    QString title = QStringLiteral("Personel / hekim seç");
    QString searchLabel = QStringLiteral("Personel ara");
    QString hint = QStringLiteral("Ad, görev veya telefon");  // empty: the label stands in the field
    QString empty = QStringLiteral("Bu mağazada uygun aktif personel bulunamadı.");
};

// Lists the members offered, by name, those whose name, title and phone hold the search; a tapped row closes the page
// with that member.
class StaffPickerPage : public ClinicalPage {
public:
    StaffPickerPage(AppStore &store, std::vector<std::shared_ptr<StaffMember>> members, StaffPickerTexts texts);

    // The members the search leaves, in the order shown.
    std::vector<std::shared_ptr<StaffMember>> shown() const;
    // Closes the page with the member of that id.
    void choose(const QString &staffId);

protected:
    void build() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fillList();

    std::vector<std::shared_ptr<StaffMember>> members_;
    StaffPickerTexts texts_;
    QLineEdit *search_;
    QWidget *list_ = nullptr;
};

// The active members of the branch: the vaccination editor offers them all, whatever the user's own staff scope.
std::vector<std::shared_ptr<StaffMember>> activeStaffOfBranch(const StoreFace &store, const QString &branchId);

// Opens the picker over the window; the member chosen, or null when the page was left without a choice.
QCoro::Task<std::shared_ptr<StaffMember>> pickStaffOnPage(QWidget *context, AppStore &store,
                                                          std::vector<std::shared_ptr<StaffMember>> members,
                                                          StaffPickerTexts texts = {});
