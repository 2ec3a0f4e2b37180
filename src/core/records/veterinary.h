#pragma once

#include <QString>

#include "core/records/field_rules.h"

struct VeterinaryExamination {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"vet-exam"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct VeterinaryVaccination {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"vet-vaccine"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct VeterinaryPrescription {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"vet-rx"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct VeterinaryVitalRecord {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"vet-vital"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct VeterinaryLabResult {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"vet-lab"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct VeterinaryImagingRecord {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"vet-imaging"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct VeterinarySurgeryRecord {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"vet-surgery"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};

struct VeterinaryHospitalization {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"vet-hosp"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
    }
};
