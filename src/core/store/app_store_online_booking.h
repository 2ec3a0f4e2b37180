#pragma once

// The online booking page's settings on the server and the switch of its slot guard.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <optional>
#include <string>
#include <vector>

#include "core/store/store_face.h"

// The configuration object's JSON text; throws CloudStateError with a Turkish text when refused.
QCoro::Task<std::string> fetchOnlineBookingConfig(AppStore &store);
// `hours`, `serviceRules` and `staffRules` are JSON array texts, `profile` an object text.
QCoro::Task<std::optional<QString>> saveOnlineBookingConfig(AppStore &store, std::string hours, std::string profile,
                                                            std::string serviceRules, std::string staffRules);
// The logo's public address; throws CloudStateError with a Turkish text when it fails.
QCoro::Task<QString> uploadOnlineBookingLogo(AppStore &store, QByteArray bytes, QString mimeType);
// Switching on synchronises first and hands the server every future active appointment.
QCoro::Task<std::optional<QString>> setOnlineBookingEnabled(AppStore &store, bool enabled);

// Applies fetched booking requests (JSON object texts, newest first): new ones become appointments (and,
// when no customer of the branch matches, customers); status changes reach their appointments. Rows that
// cannot be placed are skipped and tried again next time. Answers the appointments made or changed and
// announces them, with the customers made, in one batch.
int importOnlineBookingRows(AppStore &store, const std::vector<std::string> &rows);
