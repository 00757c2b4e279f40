#include <QtTest>

class Test_startup : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_GUILESS_MAIN(Test_startup)
#include "tst_startup.moc"
