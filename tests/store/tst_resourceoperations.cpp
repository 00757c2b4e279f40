#include <QtTest>

class Test_resourceoperations : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_GUILESS_MAIN(Test_resourceoperations)
#include "tst_resourceoperations.moc"
