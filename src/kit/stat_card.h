/*
 * A framed card whose parts are laid out in its constructor, with the value's label kept reachable
 * so that the figure can be changed later.
 */
#pragma once

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <functional>
#include <optional>

class QLabel;

// A figure card: icon box, title, value and an optional subtitle; clickable when given a callback.
class StatCard : public QFrame {
public:
    struct Options {
        std::optional<QString> subtitle;
        std::function<void()> onTap;
        std::optional<QColor> accent;
        std::optional<QColor> cardColor;
        bool compact = false;
    };

    StatCard(const QString &title, const QString &value, const QIcon &icon, Options options, QWidget *parent = nullptr);
    StatCard(const QString &title, const QString &value, const QIcon &icon, QWidget *parent = nullptr)
        : StatCard(title, value, icon, Options{}, parent) {}

    // The label is a child of the card and dies with it, so don't delete it or keep it longer.
    QLabel *valueLabel() const { return value_; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *value_;
    std::function<void()> onTap_;
};
