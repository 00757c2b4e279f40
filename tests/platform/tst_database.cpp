#include <QtTest>

class Test_database : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_GUILESS_MAIN(Test_database)
#include "tst_database.moc"
