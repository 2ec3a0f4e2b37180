/*
 * Checks the page arithmetic: bringing a page number into range, cutting out a page's items,
 * choosing the page numbers to show and writing the range line. Pages count from 1 and hold ten
 * items, so 57 items make six pages and the last holds 51 to 57.
 */
#include "core/rules/pagination.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ClampCase {
    int page;
    int total;
    int expected;
};

TEST(Pagination, ClampsPageIntoPageCount) {
    // A total of zero or less still has page 1. The pairs 20 and 21 mark the edge: 20 items end at
    // page 2, and one more opens page 3.
    const ClampCase cases[] = {
        {0, 57, 1}, {-3, 57, 1}, {1, 57, 1}, {6, 57, 6}, {9, 57, 6}, {4, 0, 1},
        {4, -5, 1}, {2, 10, 1},  {2, 11, 2}, {3, 20, 2}, {3, 21, 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(clampPaginationPage(c.page, c.total), c.expected) << "page " << c.page << " of " << c.total;
}

// Values start at 1, so each item equals its position in the list.
std::vector<int> numbers(int n) {
    std::vector<int> items;
    for (int i = 1; i <= n; ++i) items.push_back(i);
    return items;
}

TEST(Pagination, PaginatesTheClampedPage) {
    EXPECT_EQ(paginateItems(numbers(57), 6), (std::vector<int>{51, 52, 53, 54, 55, 56, 57}));
    EXPECT_EQ(paginateItems(numbers(57), 99), paginateItems(numbers(57), 6));
    EXPECT_EQ(paginateItems(numbers(57), 0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(paginateItems(numbers(20), 2).front(), 11);
    EXPECT_EQ(paginateItems(numbers(20), 2).size(), 10u);
    for (int page : {-1, 0, 1, 5}) EXPECT_TRUE(paginateItems(std::vector<int>{}, page).empty());
}

struct VisibleCase {
    int page;
    int total;
    std::vector<int> expected;
};

TEST(Pagination, ShowsUpToFivePagesAroundTheCurrent) {
    // Near an end the window shifts instead of shrinking: page 19 of 20 shows 16 to 20. Page 50 of
    // 57 items is first clamped to 6.
    const VisibleCase cases[] = {
        {1, 11, {1, 2}},
        {1, 200, {1, 2, 3, 4, 5}},
        {2, 200, {1, 2, 3, 4, 5}},
        {10, 200, {8, 9, 10, 11, 12}},
        {19, 200, {16, 17, 18, 19, 20}},
        {20, 200, {16, 17, 18, 19, 20}},
        {3, 40, {1, 2, 3, 4}},
        {50, 57, {2, 3, 4, 5, 6}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(paginationVisiblePages(c.page, c.total), c.expected) << "page " << c.page << " of " << c.total;
}

TEST(Pagination, RangeLine) {
    EXPECT_EQ(paginationRangeText(2, 57), QStringLiteral("11-20 / 57 kayıt"));
    EXPECT_EQ(paginationRangeText(1, 11), QStringLiteral("1-10 / 11 kayıt"));
    EXPECT_EQ(paginationRangeText(6, 57), QStringLiteral("51-57 / 57 kayıt"));
    // A page past the end (e.g. after rows were removed) shows the last page's range.
    EXPECT_EQ(paginationRangeText(9, 57), QStringLiteral("51-57 / 57 kayıt"));
}

}  // namespace
