// The stored password hashes: PBKDF2-HMAC-SHA256 as published, and every hash
// stored by earlier builds of the program.

#include "EarlierPasswordHashes.h"

#include "database/PasswordHash.h"

#include <QTest>

class TestPasswordHash : public QObject
{
    Q_OBJECT

    static QString stored(int iterations, const QByteArray &salt, const QByteArray &key)
    {
        return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
            .arg(iterations)
            .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
    }

private slots:
    // A stored key of any length is derived at that length.
    void publishedVectors_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("key");
        // RFC 7914 (scrypt), section 11: the test vectors for PBKDF2 with
        // HMAC-SHA-256.
        QTest::newRow("RFC 7914, c = 1")
            << "passwd" << QByteArray("salt") << 1
            << QByteArray::fromHex(
                   "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                   "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
        QTest::newRow("RFC 7914, c = 80000")
            << "Password" << QByteArray("NaCl") << 80000
            << QByteArray::fromHex(
                   "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                   "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
    }

    void publishedVectors()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, key);
        const QString hash = stored(iterations, salt, key);
        bool clearText = true;
        QVERIFY(PasswordHash::verify(password, hash, &clearText));
        QVERIFY(!clearText);
        QVERIFY(!PasswordHash::verify(password + QLatin1Char('x'), hash));
        QByteArray otherKey = key;
        otherKey[otherKey.size() - 1] = char(otherKey.back() ^ 1);
        QVERIFY(!PasswordHash::verify(password, stored(iterations, salt, otherKey)));
    }

    void hashesStoredEarlierStillMatch_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("hash");
        for (const EarlierPasswordHash &earlier : earlierPasswordHashes())
            QTest::newRow(earlier.tag) << earlier.password << earlier.hash;
    }

    void hashesStoredEarlierStillMatch()
    {
        QFETCH(QString, password);
        QFETCH(QString, hash);
        QVERIFY(PasswordHash::isHash(hash));
        QVERIFY(PasswordHash::verify(password, hash));
        QVERIFY(!PasswordHash::verify(password + QLatin1Char(' '), hash));
    }

    void newHashesMatchOnlyTheirPassword()
    {
        const QString hash = PasswordHash::make(QStringLiteral("Grüße|pass word"), 1000);
        QVERIFY(hash.startsWith(QLatin1String("pbkdf2-sha256$1000$")));
        QVERIFY(PasswordHash::verify(QStringLiteral("Grüße|pass word"), hash));
        QVERIFY(!PasswordHash::verify(QStringLiteral("Grüsse|pass word"), hash));
        QVERIFY(hash != PasswordHash::make(QStringLiteral("Grüße|pass word"), 1000));
    }
};

QTEST_GUILESS_MAIN(TestPasswordHash)
#include "test_password_hash.moc"
