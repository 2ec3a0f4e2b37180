#pragma once

#include <QScrollArea>
#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;

// The scrolling column of a page that builds its content afresh: each build replaces the last one under
// margins of 20, the scroll position kept. Store changes ask for a build once the current event is handled.
// A build may leave parts to later steps: once the content is first painted, each posted step makes one part and
// puts it at the end of the build's column, so the first screen shows without waiting for what lies below it.
class RebuildingScroll : public QScrollArea {
public:
    // What a build gives: the content shown at once and the parts made after its first paint, in order.
    struct Built {
        // A build that leaves nothing for later is its content alone.
        Built(QWidget *shown) : content(shown) {}
        QWidget *content;
        QBoxLayout *column = nullptr;  // where the later parts go
        std::vector<std::function<QWidget *()>> later;
    };

    RebuildingScroll(const char *objectName, std::function<Built()> build, QWidget *parent);

    void rebuild();
    // Also stops the steps left of the last build: they would read records as they were.
    void scheduleRebuild();
    QWidget *content() const { return content_; }
    // Whether the last build is shown in full: no step or build left.
    bool isComplete() const { return later_.empty() && !pending_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void postStep();
    void step(quint64 build);
    void holdPosition();

    std::function<Built()> build_;
    QBoxLayout *slot_;
    QWidget *content_ = nullptr;
    QBoxLayout *column_ = nullptr;
    std::vector<std::function<QWidget *()>> later_;
    std::size_t next_ = 0;
    bool pending_ = false;
    bool awaitingPaint_ = false;
    quint64 builds_ = 0;       // a step of an earlier build finds a later number and stops
    std::optional<int> held_;  // the scroll position kept from before the build, until the content reaches it
};
