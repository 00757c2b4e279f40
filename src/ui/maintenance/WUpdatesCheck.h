#pragma once

#include "texts/Texts.h"

#include <QString>
#include <QVariantMap>
#include <QWidget>

class BevelButton;
class PackageDownload;
class QLabel;
class QTimer;

namespace MyStaticBasisTools {
class MyProgressBar;
}

// The update window: searches for a newer release as it opens, tells the outcome and, on
// request, downloads the release package onto the desktop. At most one is open.
class WUpdatesCheck : public QWidget, public WUpdatesCheckTexts
{
    Q_OBJECT

public:
    // The stages of the window's work, as its timer shows them.
    enum Workflow {
        Searching = 0,
        UpdateFound = 10,
        Downloading = 11,
        Downloaded = 12,
        LatestInstalled = 30,
        NetworkError = 40,
        NoInformation = 41,
    };

    // The open update window, else a new one, which starts its search.
    static WUpdatesCheck* Instance();

    // A text as the window's labels show it: a carriage return is a line break.
    static QString shown(const QString& text);
    // Megabytes with one digit after the point and none before it that the value lacks.
    static QString megabytes(double value);

    int WorkflowStatus() const { return m_workflowStatus; }
    QString DownloadFile() const { return m_downloadFile; }
    // The package's place on the desktop once the download has started; empty before.
    QString DownloadItem() const { return m_downloadItem; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Closed and waiting for its deletion: the next request makes a new window.
    bool m_closed = false;
    WUpdatesCheck();
    void CreateControls();
    void Event_Open();
    void ThreadWorkflow_Run();
    void SearchFinished(const QVariantMap& result);
    void TimerThreadWorkflow_Action();
    void BBAction_Action();
    void BBCancel_Action();
    void DownloadPackage();
    void SocketDownload_ReceiveProgress(qint64 received, qint64 total);
    void SocketDownload_Error(int code);
    void SocketDownload_DownloadComplete();

    struct Row;
    void apply(const Row& row);

    int m_workflowStatus = Searching;
    QString m_downloadFile;
    QString m_downloadItem;

    QLabel* m_headline = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_downloadStatus = nullptr;
    BevelButton* m_cancel = nullptr;
    BevelButton* m_action = nullptr;
    MyStaticBasisTools::MyProgressBar* m_bar = nullptr;
    QTimer* m_timer = nullptr;
    PackageDownload* m_download = nullptr;
};
