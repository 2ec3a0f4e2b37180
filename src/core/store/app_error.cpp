/*
 * Turns a caught exception of whatever type into readable text, and logs it behind a prefix.
 */
#include "core/store/app_error.h"

#include <QDebug>

QString describeException(std::exception_ptr error) {
    try {
        // Rethrown to find its type; error must not be null.
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("bilinmeyen hata");
    }
}

void logFailure(const char *prefix, std::exception_ptr error) {
    qDebug().noquote() << QString::fromUtf8(prefix) + describeException(error);
}
