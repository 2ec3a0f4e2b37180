#pragma once

#include <QString>

#include "core/records/field_rules.h"

struct CashEntry {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"cash"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct FinancialAccount {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"financial-account"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct FinancialTransfer {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"financial-transfer"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct CashCategoryDefinition {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"cash-category"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct SalesTicket {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"ticket"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct StaffLedgerEntry {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"ledger"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};
