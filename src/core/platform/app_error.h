#pragma once

#include <QString>
#include <stdexcept>

// A failure whose text is meant for the user or the debug output (Turkish, as the program speaks).
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// The text of any caught exception, for the debug output.
QString describeException(std::exception_ptr error);
// Writes the prefix and the exception's text to the debug output.
void logFailure(const char *prefix, std::exception_ptr error);
