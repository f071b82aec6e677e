#include <QTest>
class T : public QObject
{
    Q_OBJECT private slots : void none() {}
};
QTEST_GUILESS_MAIN(T)
#include "test_config_processor.moc"
