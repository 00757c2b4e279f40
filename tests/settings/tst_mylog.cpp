#include <QtTest>

class Test_mylog : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_GUILESS_MAIN(Test_mylog)
#include "tst_mylog.moc"
