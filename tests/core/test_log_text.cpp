// Outside text made safe for one debug line.

#include "app/base/LogText.h"

#include <QTest>

namespace {
// The text of the code points in `codes`.
QString text(std::initializer_list<char32_t> codes)
{
    return QString::fromUcs4(codes.begin(), qsizetype(codes.size()));
}
} // namespace

class TestLogText : public QObject
{
    Q_OBJECT

private slots:
    void escaped_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("logged");
        QTest::newRow("line ends and tab") << QString("a\r\nb\tc") << QString("a\\r\\nb\\tc");
        QTest::newRow("ESC, DEL, C1")
            << text({0x1b, '[', 0x7f, 0x85}) << QString("\\x1b[\\x7f\\x85");
        QTest::newRow("line separator, right-to-left override, zero width space")
            << text({'a', 0x2028, 0x202e, 0x200b, 'b'}) << QString("a\\u2028\\u202e\\u200bb");
        // Format characters outside the basic plane: tag characters spell
        // hidden text, musical format characters and the others hide or join.
        QTest::newRow("tag characters") << text({'x', 0xe0001, 0xe0041, 0xe007f, 'y'})
                                        << QString("x\\U000e0001\\U000e0041\\U000e007fy");
        QTest::newRow("musical format characters")
            << text({0x1d173, 'a', 0x1d17a}) << QString("\\U0001d173a\\U0001d17a");
        QTest::newRow("other format characters of the upper planes")
            << text({0x110bd, 0x13430, 0x1bca0}) << QString("\\U000110bd\\U00013430\\U0001bca0");
        // Half a pair is no character: written as it came it would become a
        // replacement character.
        QTest::newRow("high surrogate alone")
            << QString("a") + QChar(0xd800) + QString("b") << QString("a\\ud800b");
        QTest::newRow("high surrogate at the end")
            << QString("a") + QChar(0xdbff) << QString("a\\udbff");
        QTest::newRow("low surrogate alone") << QString(QChar(0xdc00)) << QString("\\udc00");
        QTest::newRow("pair in the wrong order")
            << QString(QChar(0xdc00)) + QChar(0xd800) << QString("\\udc00\\ud800");
        // Everything else stays as it is, in every plane.
        const QString plain = text({'A', 0xe4, 0x4e2d, 0x1f600, 0x20000, 0x10fffd});
        QTest::newRow("letters, emoji, ideographs, private use") << plain << plain;
        QTest::newRow("tag character beside an emoji")
            << text({0x1f600, 0xe0041, 0x1f600})
            << text({0x1f600}) + "\\U000e0041" + text({0x1f600});
    }
    void escaped()
    {
        QFETCH(QString, input);
        QFETCH(QString, logged);
        QCOMPARE(LogText::escaped(input), logged);
    }
};

QTEST_GUILESS_MAIN(TestLogText)
#include "test_log_text.moc"
