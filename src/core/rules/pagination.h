#pragma once

#include <QString>
#include <algorithm>
#include <vector>

// Every list of the program shows this many rows a page.
inline constexpr int kPageSize = 10;

// Number of pages for a total; at least 1.
int paginationPageCount(int totalItems);

// The requested page kept inside 1 … page count.
int clampPaginationPage(int page, int totalItems);

// The numbers on the pager's buttons: up to five consecutive pages around the current one.
std::vector<int> paginationVisiblePages(int currentPage, int totalItems);

// "11-20 / 57 kayıt"
QString paginationRangeText(int currentPage, int totalItems);

// The items of one page; empty when there are none.
template <class List>
List paginateItems(const List &items, int page) {
    const int total = static_cast<int>(items.size());
    if (total == 0) return {};
    const int p = clampPaginationPage(page, total);
    const int from = kPageSize * (p - 1);
    const int to = std::min(kPageSize * p, total);
    return List(items.begin() + from, items.begin() + to);
}
