#pragma once

#include <QString>

#include "core/records/field_rules.h"

struct Appointment {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"appointment"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct MembershipPlan {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"membership"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct LoyaltyTransaction {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"loyalty"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct ReminderLog {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"reminder"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};
