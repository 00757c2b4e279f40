#include <QtTest>

class Test_myidentity : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_GUILESS_MAIN(Test_myidentity)
#include "tst_myidentity.moc"
