#pragma once

#include <QLabel>

enum class ClinicalStatusTone { success, info, danger, neutral };

// A rounded pill with an upper-cased status word, coloured by tone.
class ClinicalStatusBadge : public QLabel {
public:
    ClinicalStatusBadge(const QString &label, ClinicalStatusTone tone, bool upperCase = true,
                        QWidget *parent = nullptr);
};
