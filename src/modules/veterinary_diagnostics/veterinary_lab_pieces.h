#pragma once

// What the laboratory list, editor and detail page share inside this area.

#include <qcoro/qcorotask.h>

#include <QIcon>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/veterinary_diagnostics.h"
#include "kit/weighted_row.h"
#include "shared/clinical_page.h"

class QWidget;

// The editor for a new (none) or a given result; completes when it is closed.
QCoro::Task<> openVeterinaryLabEditorPage(QWidget *context, PatientContext patient,
                                          std::shared_ptr<VeterinaryLabResult> result);

// A typed decimal: "," or "." as the mark, no grouping; none when empty, not a number or not finite.
std::optional<double> parseLabDecimal(const QString &text);
// A measured value as the search finds it: its shortest exact form with a point, whole numbers with ".0".
QString labPlainNumber(double value);

// A laboratory flask and a paper clip, drawn on a 24 px grid.
QIcon labFlaskIcon(const QColor &colour);
QIcon labPaperClipIcon(const QColor &colour);
// The warning that new results and edits are closed while the pet's branch is not the selected one.
QWidget *labBranchWarning(const PatientContext &patient);
