#pragma once

#include <QWidget>
#include <functional>

class QVBoxLayout;

// The pager under a long list: previous/next buttons, up to five page numbers and the "1-10 / 57 kayıt" line.
// It holds no page of its own: callers pass the page they show and get the requested one back.
class PaginationBar : public QWidget {
public:
    // pageSize is accepted for the callers' sake; the program always counts 10 rows a page.
    PaginationBar(int currentPage, int totalItems, int pageSize, std::function<void(int)> onPageChanged,
                  QWidget *parent = nullptr);

    // Rebuilds the bar for another page or total.
    void setPagination(int currentPage, int totalItems);

private:
    void rebuild();

    int currentPage_;
    int totalItems_;
    std::function<void(int)> onPageChanged_;
    QWidget *content_ = nullptr;
    QVBoxLayout *layout_;
};
