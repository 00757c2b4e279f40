#include <QtTest>

class Test_basistools : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_GUILESS_MAIN(Test_basistools)
#include "tst_basistools.moc"
