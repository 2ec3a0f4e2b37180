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

// Cells in one line by their weights from `threshold` px of available width, else one under the other. A cell of
// weight 0 keeps its own width.
class WeightedRow : public QWidget {
public:
    struct Line {
        std::vector<std::pair<QWidget *, int>> cells;  // cell and weight
    };
    // `narrow` gives the lines below the threshold; by default every cell on its own line.
    WeightedRow(std::vector<std::pair<QWidget *, int>> wide, int threshold, std::vector<Line> narrow = {},
                QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return {600, heightForWidth(600)}; }
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 600)}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool apply) const;

    std::vector<std::pair<QWidget *, int>> wide_;
    std::vector<Line> narrow_;
    int threshold_;
};
