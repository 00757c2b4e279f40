#include <QtTest>

class Test_backups : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_GUILESS_MAIN(Test_backups)
#include "tst_backups.moc"
