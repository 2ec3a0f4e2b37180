#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

// A table read whole through a backend that answers at most so many rows a request: a hosted project answers
// 1,000 unless its owner raises the API setting "max rows", and past it cuts the answer with no error but its
// Content-Range. The rows come in pages in the order of a unique key, each page asking for the rows after the
// last one of the page before, until the backend says there are no more (pageEndsRead). Rows written meanwhile
// move nothing already read (an offset would), and a row rewritten after its page comes again further on.

// Within a hosted project's default bound.
inline constexpr int kRowsPerPage = 1000;

// A column of a table's unique key, never null.
struct RowKeyColumn {
    QString name;
    bool number = false;  // written bare; a text is quoted
};

// "a.asc,b.asc": the key's order.
QString rowKeyOrder(const std::vector<RowKeyColumn> &key);

// The filters (column, condition) that ask for the rows after the one whose key holds `last`, one value a
// column: "gt" for one column; for more a PostgREST logic tree ("or"), beside the first column's "gte", which
// an index on that column serves.
std::vector<std::pair<QString, QString>> rowsAfter(const std::vector<RowKeyColumn> &key, const QStringList &last);

// Why the answer of one page cannot be taken for the rows it should hold, in Turkish; none when it can.
// `contentRange` is the answer's header ("0-999/*", "0-6/2500", "*/0"), `rows` the rows it held, `pageSize`
// what the request asked for. A page of fewer rows with a total ends the read, so one the backend cut (a total
// beside it that is larger) is refused.
std::optional<QString> pageRefusal(const QByteArray &contentRange, qsizetype rows, qsizetype pageSize);

// Whether a page pageRefusal took is the last: an empty one, or one shorter than asked whose total says it is all.
// A short page without a total ("0-249/*") may be a backend's or a proxy's bound: the rows after it are read too.
bool pageEndsRead(const QByteArray &contentRange, qsizetype rows, qsizetype pageSize);
