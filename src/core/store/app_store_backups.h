#pragma once

#include <qcoro/qcorotask.h>

// Backups of the store: the checksummed envelope around the state document, the daily automatic
// backup, the manual backup and the restore.

#include <optional>
#include <string>
#include <vector>

#include "core/persistence/local_data_service.h"
#include "core/store/store_face.h"

// The backup file text of the current state (a JSON envelope with the state document and its checksum).
std::string _createBackupEnvelope(const AppStore &store, const QString &prefix = QStringLiteral("manuel"));
// An automatic backup of the state under the prefix (its reason too), keeping the prefix's retention count: made
// from the record texts kept for the save, joined and escaped on the database's worker. Answers its path.
QCoro::Task<QString> _writeKeptStateBackup(AppStore &store, QString prefix);
// The state document inside a backup envelope, or none when the text is not UTF-8 or is a JSON object
// that is not a valid envelope. Throws when the text is not JSON or "payload" or "checksum" is not a text.
std::optional<std::string> _validatedBackupPayload(const std::string &text);
// The daily automatic backup: made when forced or when none was made today, of the current state;
// with `rowDocumentStart` (the start of the document, as the start-up's save just stored it), of the
// database row, read again on the worker so that no text of the state is held. Errors go to the caller.
QCoro::Task<> _runAutomaticBackupIfDue(AppStore &store, bool force = false,
                                       std::optional<std::string> rowDocumentStart = std::nullopt);
QCoro::Task<std::vector<BackupFileInfo>> automaticBackups(AppStore &store);
// Restores a backup file's text; answers the Turkish refusal or nothing on success. A failure after
// the format check puts the state back as it was.
QCoro::Task<std::optional<QString>> restoreBackupText(AppStore &store, std::string text);
// Reading the file may fail; that error goes to the caller.
QCoro::Task<std::optional<QString>> restoreAutomaticBackup(AppStore &store, QString path);
// The path the user picked in the open dialog, none when he cancelled (nothing changes then).
QCoro::Task<std::optional<QString>> restoreBackupFromPicker(AppStore &store, std::optional<QString> chosenPath);
// Saves first, then writes a manual backup where the save dialog pointed; answers the path written,
// the empty text when the dialog was cancelled. Write errors go to the caller.
QCoro::Task<QString> createManualBackup(AppStore &store, ManualBackupTarget target);
QCoro::Task<> updateBackupSettings(AppStore &store, bool enabled, int retention);
