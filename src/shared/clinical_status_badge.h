#pragma once

#include <QLabel>

#include "kit/plain_label.h"

enum class ClinicalStatusTone { success, info, danger, neutral };

// A rounded pill with an upper-cased status word, coloured by tone.
class ClinicalStatusBadge : public kit::PlainLabel {
public:
    ClinicalStatusBadge(const QString &label, ClinicalStatusTone tone, bool upperCase = true,
                        QWidget *parent = nullptr);
};
