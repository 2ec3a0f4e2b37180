#pragma once

#include <QString>

#include "core/records/field_rules.h"

struct StockItem {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"stock"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct BranchStockBalance {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"branch-stock"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct StockMovement {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"movement"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct StockTransfer {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"stock-transfer"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct SupplierAccount {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"supplier"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct SupplierLedgerEntry {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"supplier-entry"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};
