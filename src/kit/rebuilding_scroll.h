#pragma once

#include <QScrollArea>
#include <functional>

class QVBoxLayout;

// The scrolling column of a page that builds its content afresh: each build replaces the last one under
// margins of 20, the scroll position kept. Store changes ask for a build once the current event is handled.
class RebuildingScroll : public QScrollArea {
public:
    RebuildingScroll(const char *objectName, std::function<QWidget *()> build, QWidget *parent);

    void rebuild();
    void scheduleRebuild();
    QWidget *content() const { return content_; }

private:
    std::function<QWidget *()> build_;
    QVBoxLayout *slot_;
    QWidget *content_ = nullptr;
    bool pending_ = false;
};
