#pragma once

#include <QPixmap>
#include <QWidget>

#include "core/records/customer.h"

struct Customer;

// First character of the trimmed name, upper-cased; "?" for a blank name.
QString customerAvatarInitial(const QString &name);

// A square avatar: the customer's first profile photo, else the initial on the primary colour.
class CustomerAvatar : public QWidget {
public:
    // The corner radius is always 2; callers' radius argument is accepted for their sake.
    CustomerAvatar(const Customer &customer, int size, int cornerRadius = 2, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {size_, size_}; }
    bool showsPhoto() const { return !photo_.isNull(); }
    QString initial() const { return initial_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int size_;
    QPixmap photo_;
    QString initial_;
};
