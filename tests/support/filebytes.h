/*
 * Writes and reads files without newline translation; a failed write fails the test, while a
 * failed open for reading yields a marker string.
 */
#pragma once
// Whole-file byte access for tests.
#include <QFile>
#include <QString>
#include <QTest>
#include <string>
#include <string_view>

// Must return void, since QVERIFY2 and QCOMPARE use a bare return on failure.
inline void write_bytes(const QString& path, std::string_view bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
}

inline std::string read_bytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    const QByteArray b = f.readAll();
    // The explicit size keeps embedded NUL bytes.
    return std::string(b.constData(), size_t(b.size()));
}
