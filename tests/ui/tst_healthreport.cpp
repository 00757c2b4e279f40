#include "app/App.h"
#include "settings/MyLog.h"
#include "support/TestWorkspace.h"
#include "ui/WindowAccess.h"
#include "ui/maintenance/WSoftwareHealthReport.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kInfo = u"2025-01-02 03:04:05 | Info | started"_s;
const QString kWarning = u"2025-01-02 03:04:06 | Warning | disk nearly full"_s;
const QString kError = u"2025-01-02 03:04:07 | Error | gateway refused"_s;

void writeLog(const TestWorkspace& workspace, const QString& name, const QStringList& lines)
{
    QFile file(workspace.file(u"System/"_s + name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString& line : lines)
        file.write(line.toUtf8() + "\n");
}

QTextEdit* viewer(QWidget* window)
{
    return window->findChild<QTextEdit*>(u"Tab0TALogContents"_s);
}

QString summary(QWidget* window)
{
    return window->findChild<QLabel*>(u"Tab0LSummary"_s)->text();
}

// The format of the character at a position of the viewer.
QTextCharFormat formatAt(QTextEdit* edit, int position)
{
    QTextCursor cursor(edit->document());
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

} // namespace

class Test_healthreport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorkspace> m_workspace;

private slots:
    void init()
    {
        m_workspace = std::make_unique<TestWorkspace>();
        m_workspace->makeFolders();
        QVERIFY(MyLog::Rotate());
    }

    void cleanup()
    {
        // Windows a test never showed are closed too.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (qobject_cast<WSoftwareHealthReport*>(top))
                top->close();
        }
        QApplication::closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_workspace.reset();
    }

    void opensOnTheCurrentLog()
    {
        writeLog(*m_workspace, u"AppLog.dat"_s, {kInfo});
        WindowAccess::showHealthReport();
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        QCOMPARE(window->windowTitle(), u"Velmoran | Software Health Report"_s);
        auto* logs = window->findChild<QComboBox*>(u"Tab0PMAvailableLogs"_s);
        QCOMPARE(logs->currentText(), u"Active standard logfile"_s);
        QCOMPARE(logs->count(), 5);
        QCOMPARE(viewer(window)->toPlainText(), kInfo + u"\n"_s);
        QCOMPARE(summary(window), u"Total entries:  1 | Warnings:  0 | Errors:  0"_s);
    }

    void generations_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("counts");
        QTest::newRow("each level and a continuation")
            << QStringList{kInfo, kWarning, u"  continued message"_s, kError}
            << QStringList{kInfo, kWarning, kError}.join(u'\n') + u"\n"_s
            << u"Total entries:  3 | Warnings:  1 | Errors:  1"_s;
        QTest::newRow("two markers show once")
            << QStringList{u"2025-01-02 03:04:05 | Info | saw | Error in reply"_s}
            << u"2025-01-02 03:04:05 | Info | saw | Error in reply\n"_s
            << u"Total entries:  1 | Warnings:  0 | Errors:  0"_s;
        QTest::newRow("message counts as warning")
            << QStringList{u"2025-01-02 03:04:05 | Info | Warning | seen"_s}
            << u"2025-01-02 03:04:05 | Info | Warning | seen\n"_s
            << u"Total entries:  1 | Warnings:  1 | Errors:  0"_s;
        QTest::newRow("short line") << QStringList{u"x | Error"_s} << u"x | Error\n"_s
                                    << u"Total entries:  1 | Warnings:  0 | Errors:  0"_s;
        QTest::newRow("empty") << QStringList{} << QString()
                               << u"Total entries:  0 | Warnings:  0 | Errors:  0"_s;
    }

    void generations()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, shown);
        QFETCH(QString, counts);
        writeLog(*m_workspace, u"AppLog3.dat"_s, lines);
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        window->findChild<QComboBox*>(u"Tab0PMAvailableLogs"_s)
            ->setCurrentText(u"Log - Backup 3 (oldest)"_s);
        QCOMPARE(viewer(window)->toPlainText(), shown);
        QCOMPARE(summary(window), counts);
        // Refresh reads the same generation afresh: nothing doubles.
        window->findChild<QPushButton*>(u"Tab0BBRefreshView"_s)->click();
        QCOMPARE(viewer(window)->toPlainText(), shown);
        QCOMPARE(summary(window), counts);
    }

    void levelWordsStyled_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("length");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("info") << kInfo << 4 << QColor(0, 153, 114);
        QTest::newRow("warning") << kWarning << 7 << QColor(255, 112, 112);
        QTest::newRow("error") << kError << 5 << QColor(255, 0, 0);
    }

    void levelWordsStyled()
    {
        QFETCH(QString, line);
        QFETCH(int, length);
        QFETCH(QColor, colour);
        writeLog(*m_workspace, u"AppLog.dat"_s, {line});
        QTextEdit* edit = viewer(WSoftwareHealthReport::Instance());
        QVERIFY(!formatAt(edit, 21).font().bold());
        QCOMPARE(formatAt(edit, 21).foreground().color(), QColor(96, 96, 96));
        for (int i = 22; i < 22 + length; ++i) {
            QVERIFY(formatAt(edit, i).font().bold());
            QCOMPARE(formatAt(edit, i).foreground().color(), colour);
        }
        QVERIFY(!formatAt(edit, 22 + length).font().bold());
    }

    void secondRequestKeepsTheView()
    {
        writeLog(*m_workspace, u"AppLog.dat"_s, {kInfo});
        WSoftwareHealthReport* first = WSoftwareHealthReport::Instance();
        writeLog(*m_workspace, u"AppLog.dat"_s, {kInfo, kError});
        WindowAccess::showHealthReport();
        QCOMPARE(WSoftwareHealthReport::Instance(), first);
        QCOMPARE(viewer(first)->toPlainText(), kInfo + u"\n"_s);
    }

    void followsTheWindowEdges()
    {
        WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
        window->show();
        const QRect close = window->findChild<QWidget*>(u"BBClose"_s)->geometry();
        const QRect view = viewer(window)->geometry();
        window->resize(window->width() - 100, window->height() - 100);
        QCOMPARE(window->findChild<QWidget*>(u"BBClose"_s)->geometry(),
                 close.translated(-100, -100));
        QCOMPARE(viewer(window)->geometry().size(), view.size() - QSize(100, 100));
        QCOMPARE(window->findChild<QWidget*>(u"Tab0LSummary"_s)->width(), 217);
    }
};

int main(int argc, char* argv[])
{
    App app(argc, argv);
    app.setExitAction([] {});
    Test_healthreport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_healthreport.moc"
