#include <QtTest>

class Test_workspace : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_GUILESS_MAIN(Test_workspace)
#include "tst_workspace.moc"
