#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "core/export/export_document.h"

// The XLSX form of an export document: the sheet "Özet" (title and subtitle in row 1, the summary
// fields from row 3) followed by one sheet per section, every cell a text cell.

// The sheet a section is written to, made from its title: the characters a sheet name cannot
// hold become blanks, the result is trimmed, "Veriler" when empty, and cut to 31 characters.
QString workbookSheetName(const QString &sectionTitle);

// Writes the workbook to the file at path (replacing it); false when the writer fails.
bool writeWorkbookFile(const ExportDocumentData &document, const QString &path);

// The encoded workbook, or nothing when the writer fails.
std::optional<QByteArray> buildWorkbookBytes(const ExportDocumentData &document);
