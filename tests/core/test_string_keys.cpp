#include "app/base/AppPaths.h"
#include "app/base/TableText.h"
#include "app/base/XmlInterface.h"
#include "request/command/Enumerations.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// Every literal (section, key) pair that the program's code looks up in the
// string table must have a text in the shipped file. All look-ups go through
// tableText(), whose section is a TextSection, so `TextSection::<name>, "<key>"`
// finds them: direct calls and rows of TextKey tables alike.
class TestStringKeys : public QObject
{
    Q_OBJECT

    struct Lookup
    {
        QString section;
        QString key;
        QString where;
    };

    static QStringList programFiles()
    {
        QStringList files;
        const QString root = QStringLiteral(OVEXA_SOURCE_DIR);
        for (const char *folder :
             {"app", "request", "database", "discovery", "device", "firmware", "ui"}) {
            QDirIterator it(root + '/' + folder, {"*.cpp", "*.h"}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        }
        return files;
    }

    static QString source(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static QString relative(const QString &path)
    {
        return path.mid(QStringLiteral(OVEXA_SOURCE_DIR).size() + 1);
    }

    // A file may name a section once (`constexpr TextSection Pane =
    // TextSection::manageDeviceTabPaneWidget;`) and write its look-ups and
    // table rows as `Pane, "<key>"`.
    static QList<Lookup> literalLookups()
    {
        static const QRegularExpression lookup(
            QStringLiteral("TextSection::(\\w+)\\s*,\\s*\"([^\"]*)\""));
        static const QRegularExpression alias(QStringLiteral(
            "(?:constexpr|const)\\s+TextSection\\s+(\\w+)\\s*=\\s*TextSection::(\\w+)\\s*;"));
        QList<Lookup> found;
        for (const QString &path : programFiles()) {
            const QString text = source(path);
            auto matches = lookup.globalMatch(text);
            while (matches.hasNext()) {
                const auto m = matches.next();
                found.append({m.captured(1), m.captured(2), relative(path)});
            }
            auto aliases = alias.globalMatch(text);
            while (aliases.hasNext()) {
                const auto a = aliases.next();
                const QRegularExpression use(
                    QStringLiteral("\\b%1\\s*,\\s*\"([^\"]*)\"").arg(a.captured(1)));
                auto uses = use.globalMatch(text);
                while (uses.hasNext())
                    found.append({a.captured(2), uses.next().captured(1), relative(path)});
            }
        }
        return found;
    }

private slots:
    void everyLiteralKeyHasText()
    {
        AppPaths::setDirectory(OVEXA_SOURCE_DIR "/data");
        const QList<Lookup> lookups = literalLookups();
        QVERIFY2(lookups.size() >= 300, "the scan found too few look-ups; is the pattern broken?");
        qInfo("%lld literal look-ups checked", static_cast<long long>(lookups.size()));

        const auto &names = XmlInterface::contextNames();
        QStringList missing;
        for (const Lookup &l : lookups) {
            const bool known = std::any_of(names.begin(), names.end(), [&](const char *n) {
                return l.section == QLatin1String(n);
            });
            if (!known) {
                missing << QStringLiteral("%1: unknown section \"%2\"").arg(l.where, l.section);
                continue;
            }
            // An empty key only loads a section.
            if (!l.key.isEmpty() && XmlInterface::instance()->getValue(l.section, l.key).isEmpty())
                missing << QStringLiteral("%1: (%2, %3)").arg(l.where, l.section, l.key);
        }
        XmlInterface::deleteInstance();
        QVERIFY2(missing.isEmpty(),
                 qPrintable("missing from data/Ovexa.xml:\n" + missing.join('\n')));
    }

    // A look-up that bypasses tableText() would escape the check above.
    void onlyTheAccessorReadsTheTable()
    {
        static const QRegularExpression direct(QStringLiteral("->\\s*getValue\\s*\\("));
        QStringList bypassing;
        for (const QString &path : programFiles()) {
            const QString name = relative(path);
            if (name.startsWith(QLatin1String("app/base/XmlInterface.")) ||
                name == QLatin1String("app/base/TableText.cpp"))
                continue;
            if (direct.match(source(path)).hasMatch())
                bypassing << name;
        }
        QVERIFY2(bypassing.isEmpty(),
                 qPrintable("read the string table through tableText():\n" + bypassing.join('\n')));
    }

    // TextSection's names are the reader's section names, in its order: the
    // accessor passes a section to the reader by its position.
    void sectionsNameTheTablesSections()
    {
        const QString header = source(QStringLiteral(OVEXA_SOURCE_DIR "/app/base/TableText.h"));
        static const QRegularExpression body(
            QStringLiteral("enum class TextSection\\s*[{]([^}]*)[}]"));
        const auto m = body.match(header);
        QVERIFY(m.hasMatch());
        QStringList declared;
        for (QString item : m.captured(1).split(QLatin1Char(','))) {
            item = item.trimmed();
            if (!item.isEmpty())
                declared << item;
        }
        QStringList read;
        for (const char *name : XmlInterface::contextNames())
            read << QString::fromLatin1(name);
        QCOMPARE(declared, read);
        for (int i = 0; i < read.size(); ++i)
            QCOMPARE(QString::fromLatin1(sectionName(static_cast<TextSection>(i))), read[i]);
    }

    // The activity texts are looked up by a key made of numbers, which the
    // scan above cannot see: every sub-type of every category, and the
    // changed setting where a sub-type's key names it, has its text.
    void everyActivityHasText()
    {
        using namespace Enumerations;
        const QMap<QPair<int, int>, QList<int>> details = {
            {{ProjectSetting, ProjectSettingActivity::DiscoverySettings},
             {ProjectSettingActivity::PollingInterval, ProjectSettingActivity::DiscoveryTimeOut}},
            {{Device, DeviceActivity::DeviceEdit},
             {DeviceActivity::Name, DeviceActivity::DhcpMode, DeviceActivity::Address,
              DeviceActivity::Mask, DeviceActivity::Gateway, DeviceActivity::DnsServers}},
            {{User, UserActivity::Edit},
             {UserActivity::UserName, UserActivity::Password, UserActivity::FullName,
              UserActivity::Email}},
        };
        AppPaths::setDirectory(OVEXA_SOURCE_DIR "/data");
        QStringList missing;
        for (int category = FirstCategory; category <= LastCategory; ++category) {
            for (int subType = 1; subType <= subTypeCount(category); ++subType) {
                QStringList keys;
                const QList<int> changed = details.value({category, subType});
                for (int detail : changed)
                    keys << activityKey(category, subType, detail);
                if (changed.isEmpty())
                    keys << activityKey(category, subType);
                for (const QString &key : keys)
                    if (tableText(TextSection::ActivityLogText, key).isEmpty())
                        missing << key;
            }
        }
        XmlInterface::deleteInstance();
        QVERIFY2(missing.isEmpty(), qPrintable("no activity text: " + missing.join(", ")));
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
