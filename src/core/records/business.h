#pragma once

#include <QString>

#include "core/records/field_rules.h"

struct BusinessBranch {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::FixedId{"branch-main"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct ServiceItem {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"service"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct StaffMember {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"staff"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct AppUser {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"user"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};
