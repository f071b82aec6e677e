#include "app/base/AppPaths.h"
#include "app/base/XmlInterface.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// Every literal (context, key) pair that the program's code passes to
// XmlInterface::getValue must have a text in the shipped string table.
class TestStringKeys : public QObject
{
    Q_OBJECT

    using Pair = QPair<QString, QString>;

    static QList<Pair> literalLookups(QStringList *where)
    {
        static const QRegularExpression call(
            R"re(getValue\s*\(\s*(?:QStringLiteral|QLatin1String|QString(?:::fromLatin1)?)?\s*\(?\s*"([^"]*)"\s*\)?\s*,\s*(?:QStringLiteral|QLatin1String|QString(?:::fromLatin1)?)?\s*\(?\s*"([^"]*)"\s*\)?\s*\))re");
        QList<Pair> pairs;
        const QString root = QStringLiteral(OVEXA_SOURCE_DIR);
        for (const char *folder :
             {"app", "request", "database", "discovery", "device", "firmware", "ui"}) {
            QDirIterator it(root + '/' + folder, {"*.cpp", "*.h"}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QString text = QString::fromUtf8(file.readAll());
                auto matches = call.globalMatch(text);
                while (matches.hasNext()) {
                    const auto m = matches.next();
                    pairs << Pair(m.captured(1), m.captured(2));
                    *where << path.mid(root.size() + 1);
                }
            }
        }
        return pairs;
    }

private slots:
    void everyLiteralKeyHasText()
    {
        AppPaths::setDirectory(OVEXA_SOURCE_DIR "/data");
        QStringList where;
        const QList<Pair> pairs = literalLookups(&where);
        QVERIFY2(pairs.size() >= 3, "the scan found too few look-ups; is the pattern broken?");

        const auto &names = XmlInterface::contextNames();
        QStringList missing;
        for (int i = 0; i < pairs.size(); ++i) {
            const auto &[context, key] = pairs[i];
            const bool known = std::any_of(names.begin(), names.end(), [&](const char *n) {
                return context == QLatin1String(n);
            });
            if (!known) {
                missing << QStringLiteral("%1: unknown context \"%2\"").arg(where[i], context);
                continue;
            }
            // An empty key only loads a context.
            if (!key.isEmpty() && XmlInterface::instance()->getValue(context, key).isEmpty())
                missing << QStringLiteral("%1: (%2, %3)").arg(where[i], context, key);
        }
        XmlInterface::deleteInstance();
        QVERIFY2(missing.isEmpty(),
                 qPrintable("missing from data/Ovexa.xml:\n" + missing.join('\n')));
    }

    // The texts the program fills with a number (and, where there are more,
    // the other values): each holds a place marker for every value, so that
    // a user about to remove or restart devices reads how many.
    void filledTextsHoldTheirMarkers_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("values");
        const QString pane = QStringLiteral("manageDeviceTabPaneWidget");
        for (const char *key :
             {"selectAllDeviceCheckBox", "SingleselectAllDeviceCheckBox", "deviceCountLabel",
              "SingledeviceCountLabel", "RemovedeviceCountLabel", "singleRemovedeviceCountLabel",
              "RestartdeviceCountLabel", "singleRestartdeviceCountLabel",
              "RestoreDefaultdeviceCountLabel", "singleRestoreDefaultdeviceCountLabel",
              "UpdateFWdeviceCountLabel", "singleUpdateFWdeviceCountLabel",
              "applyScriptNotificaitonLabel", "singleapplyScriptNotificaitonLabel",
              "searchingForLabel", "foundDeviceLabel", "notFoundDeviceLabel", "oneAddressFound",
              "fewAddressFound"})
            QTest::newRow(key) << pane << QString::fromLatin1(key) << 1;
        QTest::newRow("addingDeviceMessageLabel") << pane << "addingDeviceMessageLabel" << 4;
        QTest::newRow("RestartdeviceMessageLabel") << pane << "RestartdeviceMessageLabel" << 2;
        QTest::newRow("multipleAddDeviceResponseLabel") << "addDeviceResponseTitleLabel"
                                                        << "multipleAddDeviceResponseLabel" << 1;
    }
    void filledTextsHoldTheirMarkers()
    {
        QFETCH(QString, context);
        QFETCH(QString, key);
        QFETCH(int, values);
        AppPaths::setDirectory(OVEXA_SOURCE_DIR "/data");
        const QString text = XmlInterface::instance()->getValue(context, key);
        XmlInterface::deleteInstance();
        for (int marker = 1; marker <= values; ++marker) {
            const QString wanted = QLatin1Char('%') + QString::number(marker);
            QVERIFY2(text.contains(wanted), qPrintable('"' + text + "\" has no " + wanted));
        }
    }
};

QTEST_GUILESS_MAIN(TestStringKeys)
#include "test_string_keys.moc"
