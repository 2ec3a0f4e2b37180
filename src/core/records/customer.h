#pragma once

#include <QString>

#include "core/records/field_rules.h"

struct Customer {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"customer"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};
