#include <QtTest>

class Test_platform : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_GUILESS_MAIN(Test_platform)
#include "tst_platform.moc"
