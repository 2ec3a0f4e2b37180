#include "core/platform/app_error.h"

#include <QDebug>
#include <new>
#include <system_error>

namespace {

// The text of the exception as it was raised, for the debug output only.
QString rawText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("bilinmeyen hata");
    }
}

}  // namespace

// For the user: the program's own (Turkish) text, or a Turkish sentence for an exception of a library or the
// system, whose own words are never shown.
QString describeException(std::exception_ptr error) {
    const QString unexpected = QStringLiteral("Beklenmeyen bir hata oluştu; işlem tamamlanamadı.");
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        return e.message();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Bellek yetersiz; işlem tamamlanamadı.");
    } catch (const std::system_error &) {
        // The system's own words (English, of another layer): never a message.
        return unexpected;
    } catch (const std::runtime_error &e) {
        // The program's own failures carry their Turkish text; a library's exceptions derive elsewhere.
        const QString text = QString::fromUtf8(e.what());
        return text.trimmed().isEmpty() ? unexpected : text;
    } catch (...) {
        // A library's exception (JSON, containers, a worker's exception wrapped as "std::exception").
        return unexpected;
    }
}

void logFailure(const char *prefix, std::exception_ptr error) {
    qDebug().noquote() << QString::fromUtf8(prefix) + rawText(error);
}
