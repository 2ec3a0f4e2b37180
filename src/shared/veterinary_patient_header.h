#pragma once

#include <QFrame>

#include "core/records/customer.h"

struct Customer;
struct CustomerLinkedProfile;
class QBoxLayout;
class QLabel;

// "Kedi • Tekir • Sahip: Ayşe Yılmaz • Çip: 123": blanks are left out, the owner never.
QString veterinaryPatientDetailLine(const Customer &owner, const CustomerLinkedProfile &pet);

// The patient strip on top of the veterinary pages: pet, owner and chip, with the branch and an optional view.
class VeterinaryPatientHeader : public QFrame {
public:
    VeterinaryPatientHeader(const Customer &owner, const CustomerLinkedProfile &pet, const QString &branchName,
                            bool branchMismatch, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    QLabel *detailLabel() const { return detail_; }
    bool isSingleRow() const { return singleRow_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int width);

    QWidget *patient_;
    QWidget *side_ = nullptr;
    QLabel *detail_;
    QBoxLayout *layout_;
    bool hasTrailing_;
    bool singleRow_ = false;
};
