#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "core/export/export_document.h"

class BusyIndicator;
class QLabel;
class QMenu;
class QToolButton;

// The one export control of the pages ("Dışa aktar"). It holds a builder rather than a document,
// so the document is built from the page's state at the moment an action is chosen: "PDF / Yazdır"
// opens the PDF preview, "Excel olarak kaydet" (where the page allows it) saves a workbook.
class ExportMenuButton : public QWidget {
    Q_OBJECT

public:
    using Builder = std::function<ExportDocumentData()>;

    ExportMenuButton(Builder builder, QString label, bool allowExcel, bool enabled, QWidget *parent = nullptr);

    const QString &label() const { return label_; }
    bool allowExcel() const { return allowExcel_; }
    bool exportEnabled() const { return enabled_; }
    // For a page whose export depends on its data (the vitals page exports only with a measurement).
    void setExportEnabled(bool enabled);
    bool busy() const { return _busy; }
    // The wide form (icon, text and arrow in a box) shows in windows at least 760 px wide.
    bool wideForm() const { return wide_; }
    // The actions' menu, made at its first ask (a page's first show need not pay for it); it opens only while
    // the button is enabled and idle.
    QMenu *menu();
    void openMenu();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum class _ExportAction { pdfPreview, excel };

    QCoro::Task<> _run(_ExportAction action);
    void addMenuItem(_ExportAction action, const QString &title, const QString &subtitle);
    void setBusy(bool busy);
    void refresh();
    void watchWindow();
    void showSnack(const QString &text);

    Builder builder_;
    QString label_;
    bool allowExcel_;
    bool enabled_;
    bool _busy = false;
    bool wide_ = true;

    QToolButton *box_ = nullptr;
    QLabel *icon_ = nullptr;
    BusyIndicator *progress_ = nullptr;
    QLabel *text_ = nullptr;
    QLabel *arrow_ = nullptr;
    QMenu *menu_ = nullptr;
    QPointer<QWidget> watchedWindow_;
};
