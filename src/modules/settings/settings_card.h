#pragma once

// The pieces the settings page's cards share: a white card that rebuilds its content from the store, its
// header row and a switch row.

#include <qcoro/qcorotask.h>

#include <QFrame>
#include <QIcon>
#include <QStringList>
#include <exception>
#include <functional>

class AppStore;
class QCheckBox;
class QVBoxLayout;

class SettingsCard : public QFrame {
public:
    SettingsCard(AppStore &store, const char *objectName, QWidget *parent = nullptr);
    // Drops the content and builds it again from the store.
    void refresh();

protected:
    virtual void build(QVBoxLayout *column) = 0;
    AppStore &store_;

private:
    QVBoxLayout *column_;
};

namespace settingsui {

// An icon, a heavy title with an optional line under it, and an optional widget at the right end.
QWidget *cardHeader(const QIcon &icon, const QString &title, const QString &subtitle = {}, QWidget *trailing = nullptr);
// A switch with a bold title and an optional second line; `toggled` gets the new value.
QWidget *switchRow(const QString &title, const QString &subtitle, bool checked, const char *objectName,
                   std::function<void(bool)> toggled, QCheckBox **created = nullptr);

}  // namespace settingsui

#include <optional>

namespace settingsui {

// The system's file dialogs the settings pages open, replaceable in tests (an empty function restores the
// real one). `save` gets the suggested path; `open` the type label and the name patterns ("*.png").
struct FileDialogs {
    std::function<std::optional<QString>(const QString &suggestedPath)> save;
    std::function<std::optional<QString>(const QString &label, const QStringList &patterns)> open;
};
void setFileDialogsForTesting(FileDialogs dialogs);
// A failure's text for the page (a cloud refusal's own words), with the first occurrence of each prefix the
// failure's kind may add taken out.
QString failureText(std::exception_ptr failure, const QStringList &prefixes);
// The chosen path, none when closed; the owner may be gone after the wait.
QCoro::Task<std::optional<QString>> chooseSavePath(QWidget *owner, QString suggestedPath, QString label,
                                                   QStringList patterns);
QCoro::Task<std::optional<QString>> chooseOpenPath(QWidget *owner, QString label, QStringList patterns);

}  // namespace settingsui
