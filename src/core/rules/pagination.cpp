/*
 * Works out a pager from an item total and a requested page; the clamped page, the button numbers
 * and the range text all rest on one rounded-up page count.
 */
#include "core/rules/pagination.h"

#include <algorithm>

int paginationPageCount(int totalItems) {
    if (totalItems <= 0) return 1;
    // Rounds up without floating point: 57 items give (57 + 9) / 10 = 6 pages.
    return (totalItems + kPageSize - 1) / kPageSize;
}

int clampPaginationPage(int page, int totalItems) {
    const int pages = paginationPageCount(totalItems);
    if (page < 1) return 1;
    if (page > pages) return pages;
    return page;
}

std::vector<int> paginationVisiblePages(int currentPage, int totalItems) {
    const int pages = paginationPageCount(totalItems);
    const int current = clampPaginationPage(currentPage, totalItems);
    const int count = std::min(5, pages);
    int first = std::max(1, current - 2);
    // Near the end the window slides back to stay full: page 6 of 6 would start at 4, so it moves
    // to 2 and shows 2 to 6.
    if (first + count - 1 > pages) first = pages - count + 1;
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) numbers.push_back(first + i);
    return numbers;
}

QString paginationRangeText(int currentPage, int totalItems) {
    // Counted from the clamped page so a stale page number never shows a range past the end.
    const int current = clampPaginationPage(currentPage, totalItems);
    const int first = kPageSize * (current - 1) + 1;
    const int last = std::min(kPageSize * current, totalItems);
    return QStringLiteral("%1-%2 / %3 kayıt").arg(first).arg(last).arg(totalItems);
}
