#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

// The plain document every exporting page hands to the export subsystem: texts only, already
// formatted. Built once by a page's builder and never changed afterwards.

struct ExportField {
    QString label;
    QString value;
};

struct ExportSection {
    QString title;
    QStringList headers;
    // A row may hold fewer or more cells than there are headers.
    QList<QStringList> rows;
};

struct ExportDocumentData {
    QString title;
    QString fileName;
    QString subtitle;
    QList<ExportField> summary;
    QList<ExportSection> sections;
};

// Clinical document builders start their titles with this word; the PDF renderer recognises it
// to choose the veterinary layout.
inline constexpr QLatin1String kVeterinaryTitleMarker{"Ridudizud"};

enum class ExportPdfLayout { General, Stock, Veterinary };

// The layout a document's title asks for: veterinary when the lower-cased title contains
// "ridudizud" (or the older "dizaroviv"), stock when the trimmed lower-cased title is
// "vorla • stok", otherwise general.
ExportPdfLayout exportPdfLayoutForTitle(const QString &title);
bool isVeterinaryExportTitle(const QString &title);
bool isStockExportTitle(const QString &title);
