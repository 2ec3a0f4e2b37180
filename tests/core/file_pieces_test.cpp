/*
 * Checks the platform helpers that write and read files in pieces. Patterned bytes are written,
 * then read back as a new array, into a caller's buffer and from the middle of the file. Two
 * further tests cover a file whose reported size cannot be relied on and a file that was never
 * opened.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/platform/platform.h"

namespace {

// Letters advance by 7 per byte, with one extra step every 4099 bytes: byte 0 is 'a', byte 1 is
// 'h', and byte 4099 is 'q' where the plain step would give 'p'. The pattern does not line up with
// the 1 MB pieces, so a piece that is lost, repeated or swapped changes the content.
QByteArray patterned(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = char('a' + (i * 7 + i / 4099) % 26);
    return bytes;
}

}  // namespace

// Sizes around the piece (1 MB): empty, inside one, exactly one, and several with a remainder.
TEST(FilePieces, WhatIsWrittenInPiecesReadsBackWholeEachWay) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const qsizetype piece = qsizetype(1) << 20;
    for (const qsizetype size : {qsizetype(0), qsizetype(5), piece, 2 * piece + 12345}) {
        SCOPED_TRACE(size);
        const QByteArray bytes = patterned(size);
        const QString path = folder.filePath(QStringLiteral("file-%1").arg(size));
        {
            // The inner scope closes this file, which flushes what is still buffered, before the
            // same path is opened for reading.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(platform::writeInPieces(file, bytes.constData(), bytes.size()));
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(platform::readAllInPieces(file), bytes);

        // The previous read left the position at the end of the file.
        ASSERT_TRUE(file.seek(0));
        // Ten bytes more than the file holds, so the request runs past the end and must return the
        // real count instead of the requested one.
        QByteArray into(size + 10, '\0');
        EXPECT_EQ(platform::readInPieces(file, into.data(), into.size()), size);  // stops at the end
        EXPECT_EQ(into.left(size), bytes);

        // From the middle on: only the rest.
        if (size > 3) {
            // For size 5 this starts at byte 1 and expects the remaining 4 bytes.
            ASSERT_TRUE(file.seek(size / 3));
            EXPECT_EQ(platform::readAllInPieces(file), bytes.mid(size / 3));
        }
    }
}

TEST(FilePieces, AFileThatReportsNoSizeIsReadToItsEnd) {
#if defined(__linux__)
    // The system's own files report a size of 0 and still hold text.
    QFile file(QStringLiteral("/proc/self/status"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The case depends on this: a reader that trusted the reported size would return nothing.
    ASSERT_EQ(file.size(), 0);
    const QByteArray bytes = platform::readAllInPieces(file);
    EXPECT_TRUE(bytes.contains("Name:"));
    EXPECT_TRUE(bytes.endsWith('\n'));
#else
    GTEST_SKIP() << "no such file here";
#endif
}

TEST(FilePieces, AFailedReadOrWriteSaysSo) {
    QFile closed(QStringLiteral("/nonexistent/never"));
    char buffer[16];
    // The file was never opened. A failure gives -1, which keeps it apart from the 0 of an empty
    // file.
    EXPECT_EQ(platform::readInPieces(closed, buffer, sizeof buffer), -1);
    EXPECT_FALSE(platform::writeInPieces(closed, buffer, sizeof buffer));
}
