/*
 * Drives the resource editor much as a person would and checks what it shows, what it refuses and
 * what reaches the database. newEditor opens an empty form; editEditor first stores a row made by
 * storedResource and then loads it. A sign judges its fields while its page is on screen and files
 * its keys in MissingElements, and Save is enabled once that is empty. A new resource therefore
 * needs its pages shown before it can be saved, which walkAllPages does. Each test starts with a
 * new store and ends with the editors deleted before it.
 */
#include "WindowProbe.h"

#include "core/QuitRequest.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "rules/SignRules.h"
#include "settings/ConfigKeys.h"
#include "store/ResourceForm.h"
#include "support/StoreFixture.h"
#include "support/TestShard.h"
#include "texts/Texts.h"
#include "ui/WindowAccess.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/editor/EditorControls.h"
#include "ui/editor/WManageResource.h"
#include "ui/main/WMain.h"
#include "ui/menu/MenuBarMain.h"

#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace WindowProbe;

namespace {

const QString kTag = u"2025-01-02 03:04:05...111111"_s;

// A stored resource as a fresh editor would save it, with the given columns changed.
Record storedResource(const Record& changes)
{
    // The settings equal what a new form saves once label and address are filled in;
    // newResourceSavesAfterPagesShown compares with this row. Menu settings such as
    // HTTPMaxResponseSize hold the row number in the menu: "1" is the second row, "10 KB". The
    // check state near the end differs from that of a newly saved row, so a test can see which
    // parts of it a save resets.
    Record row = {
        {u"Label"_s, u"Router"_s},
        {u"StatusFlag"_s, u"TRUE"_s},
        {u"ConnectionType"_s, u"Ping (ICMP 8)"_s},
        {u"Port"_s, QString()},
        {u"Address"_s, u"192.0.2.1"_s},
        {u"TCPRequestData"_s, QString()},
        {u"TCPLineEndingsType"_s, u"0"_s},
        {u"TCPMaxResponseSize"_s, u"0"_s},
        {u"TCPSearchResponseData"_s, QString()},
        {u"TCPSearchResponseDataOptionRegEx"_s, u"TRUE"_s},
        {u"HTTPRequestHeaders"_s, QString()},
        {u"HTTPRequestDataType"_s, u"GET"_s},
        {u"HTTPRequestData"_s, QString()},
        {u"HTTPAuthenticationUser"_s, QString()},
        {u"HTTPAuthenticationPassword"_s, QString()},
        {u"RequiredHTTPStatusCode"_s, QString()},
        {u"HTTPMaxResponseSize"_s, u"1"_s},
        {u"HTTPSearchResponseData"_s, QString()},
        {u"HTTPSearchResponseDataOptionRegEx"_s, u"TRUE"_s},
        {u"MailAccountUserName"_s, QString()},
        {u"MailAccountPassword"_s, QString()},
        {u"TestMailSender"_s, QString()},
        {u"TestMailRecipient"_s, QString()},
        {u"CustomTestMailSubject"_s, QString()},
        {u"CustomTestMailBody"_s, QString()},
        {u"CheckPeriod"_s, u"600000"_s},
        {u"CheckThresholdValue"_s, u"2"_s},
        {u"RepeatAlertDuringDowntime"_s, u"TRUE"_s},
        {u"ShorterDelayDuringDowntime"_s, u"TRUE"_s},
        {u"AlertWhenBackAvailable"_s, u"TRUE"_s},
        {u"Timeout"_s, u"1000"_s},
        {u"CheckWeekdays"_s, QStringList(7, u"00:00-24:00"_s).join(u'|')},
        {u"DailyMaintenance"_s, QString()},
        {u"LocalNotifications"_s, u"sound"_s},
        {u"LocalNotificationPopUpWindowAutoClosePeriod"_s, u"10000"_s},
        {u"RemoteNotifications"_s, QString()},
        {u"RemoteNotificationEMailRecipients"_s, QString()},
        {u"RemoteNotificationEMailSubject"_s, QString()},
        {u"RemoteNotificationEMailMessage"_s, QString()},
        {u"RemoteNotificationSMSRecipients"_s, QString()},
        {u"RemoteNotificationSMSMessage"_s, QString()},
        {u"RemoteNotificationURLAddress"_s, u"http://"_s},
        {u"RemoteNotificationURLPort"_s, u"80"_s},
        {u"NotesComments"_s, QString()},
        {u"CheckRunningFlag"_s, u"TRUE"_s},
        {u"ConsecutiveFailedChecks"_s, u"3"_s},
        {u"LastCheckResult"_s, u"FALSE"_s},
        {u"LastCheckErrorMessage"_s, u"refused"_s},
        {u"LastCheckDuration"_s, u"42"_s},
        {u"FatalErrorNotifiedFlag"_s, u"TRUE"_s},
        {u"LastCheckDate"_s, u"2025-06-01 12:00:00"_s},
        {u"AdditionDate"_s, u"2025-01-02 03:04:05"_s},
        {u"UpdateDate"_s, u"2025-01-02 03:04:05"_s},
    };
    // A change to a column that the row does not have is dropped without a word, so a misspelt
    // name leaves the default in place.
    for (const auto& [name, value] : changes) {
        for (auto& column : row)
            if (column.first == name)
                column.second = value;
    }
    return row;
}

// Sets a control's value as a person would end up with it: "on"/"off" for boxes, a row's text
// for menus, the text for fields.
void setValue(WManageResource* w, const QString& name, const QString& value)
{
    // The control must be a child of w with this object name. Buttons are tried first, since check
    // boxes and radio buttons are both QAbstractButton; a value other than "on" clears them. A
    // menu text that is not in the list gives index -1 and so no selected row. A changed value
    // emits the usual signals, so the signs of the shown page judge it as they judge typing.
    QWidget* control = w->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    if (auto* box = qobject_cast<QAbstractButton*>(control))
        box->setChecked(value == u"on");
    else if (auto* menu = qobject_cast<QComboBox*>(control))
        menu->setCurrentIndex(menu->findText(value));
    else if (auto* field = qobject_cast<QLineEdit*>(control))
        field->setText(value);
    else if (auto* area = qobject_cast<QTextEdit*>(control))
        area->setPlainText(value);
}

int pageOf(const QString& control)
{
    // Pages count from 1 here, and 0 stands for the frame around them, while
    // PPResources()->value() counts from 0; hence the "- 1" where a test shows a page. The name
    // has to be in the table, since its index goes straight into all().
    return EditorControls::all()[std::size_t(EditorControls::indexOf(control))].page;
}

} // namespace

class Test_resourceeditor : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StoreFixture> m_store;
    // Collects the messages that reach the Guard handler set in init. Tests read it to show that
    // an error was reported once, or not at all.
    QStringList m_errors;

    WManageResource* newEditor()
    {
        // The test does not own the editor: it is deleted after closing, or else by cleanup, which
        // finds it among the top-level windows.
        auto* editor = new WManageResource();
        editor->ShowAsNewResourceWindow();
        return editor;
    }
    WManageResource* editEditor(const Record& changes = {}, bool clone = false)
    {
        // Returns null if the store refuses the row or the editor cannot load it, so a test checks
        // the pointer before using it. Edit and clone both load the row kTag; the flag decides
        // whether a save updates that row or adds another.
        if (!m_store->addResource(kTag, storedResource(changes)))
            return nullptr;
        auto* editor = new WManageResource();
        if (!editor->ShowAsEditCloneResourceWindows(kTag, clone)) {
            delete editor;
            return nullptr;
        }
        return editor;
    }
    QList<WManageResource*> editors()
    {
        // Hidden editors are left out: Instance() can build one that has not been shown yet, and
        // that one does not count as open here.
        QList<WManageResource*> open;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<WManageResource*>(window);
                editor && editor->isVisible())
                open.append(editor);
        return open;
    }
    QString stored(const QString& idTag, const QString& column)
    {
        return m_store->resourceField(idTag, column);
    }
    // Sorted by key, so that the order does not depend on how the database happens to return the
    // rows.
    QStringList tags()
    {
        QStringList found;
        for (const QStringList& row : StoreFixture::rows(
                 m_store->app().DBResources, u"SELECT IDTag FROM Resources ORDER BY IDTag"_s))
            found.append(row.value(0));
        return found;
    }
    // The settings columns of the stored row against the expected ones; the check state and
    // the dates are the store's own.
    void compareSettings(const QString& idTag, const Record& expected)
    {
        // Name and value are compared as one string so that a failure names the column, as in
        // "Port=" against "Port=80". The ending "Date" covers AdditionDate, UpdateDate and
        // LastCheckDate. A failed QCOMPARE leaves only this helper, and the calling test goes on.
        for (const auto& [column, value] : expected) {
            if (column == u"CheckRunningFlag" || column.startsWith(u"LastCheck") ||
                column == u"ConsecutiveFailedChecks" || column == u"FatalErrorNotifiedFlag" ||
                column.endsWith(u"Date"))
                continue;
            QCOMPARE(column + u"="_s + stored(idTag, column), column + u"="_s + value);
        }
    }
    // Walks the pages forward to the last and back to the first, as a person checking them.
    static void walkAllPages(WManageResource* w)
    {
        // Six pages need five steps. Showing a page makes its signs judge, and that is what takes
        // their keys out of MissingElements; without the walk Save stays disabled on a new
        // resource. Five steps back then lead to page 1 again.
        for (int i = 0; i < 5; ++i)
            w->BBGoForward()->click();
        for (int i = 0; i < 5; ++i)
            w->BBGoBack()->click();
    }

private slots:
    void init()
    {
        m_store = std::make_unique<StoreFixture>();
        QVERIFY(m_store->isReady());
        m_errors.clear();
        // Guard hands unhandled errors to this function, so a test can read them from m_errors.
        // The lambda holds the test object, and cleanup replaces it with an empty function.
        Guard::setUnhandledErrorHandler(
            [this](const QString& message) { m_errors.append(message); });
    }
    void cleanup()
    {
        // Every editor goes, shown or only built.
        QList<QPointer<QWidget>> windows;
        // The windows are collected first and deleted afterwards, since each deletion changes the
        // set of top-level windows. A QPointer turns null if one deletion takes another editor
        // along, and deleting null does nothing.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<WManageResource*>(window))
                windows.append(window);
        for (const QPointer<QWidget>& window : windows)
            delete window.data();
        ModalSeam::clear();
        // These settings are static and outlive a test: a clock left fixed or a quit request left
        // standing would reach the next one. The store goes after the editors, which load from it
        // and save to it.
        Guard::setUnhandledErrorHandler({});
        ResourceStore::setKeyNumberSource({});
        Clock::useSystemClock();
        QuitRequest::reset();
        m_store.reset();
    }

    void controlClasses_data();
    void controlClasses();
    void everyControlByNameAndAccessor();
    void tabOrderOfEachPage_data();
    void tabOrderOfEachPage();
    void focusStartsInTheFirstField_data();
    void focusStartsInTheFirstField();
    void sampleGeometries_data();
    void sampleGeometries();
    void startStates_data();
    void startStates();
    void menuRows_data();
    void menuRows();
    void digitFields_data();
    void digitFields();
    void fixedSizeWithMenuBar();

    void navigation_data();
    void navigation();
    void spaceWalksThePagesAndNeverSaves_data();
    void spaceWalksThePagesAndNeverSaves();
    void stepsTellThePageShown();
    void gatewaysEnableTheirBoxes_data();
    void gatewaysEnableTheirBoxes();
    void titles_data();
    void titles();
    void instanceReusesAnOpenEditor();
    void closing_data();
    void closing();

    void newResourceSavesAfterPagesShown();
    void savedResourceShowsInTheListAtOnce();
    void signVerdicts_data();
    void signVerdicts();
    void weekdaySignsShareTheirKey();
    void signsJudgeOnlyWhileVisible();
    void activationJudgesTheCurrentPage();

    void roundTrip_data();
    void roundTrip();
    void editKeepsKeyAndDatesResetsCheckState();
    void cloneAddsARowAndLeavesTheSource();
    void longTextsOpenAtTheirBeginning();
    void dateLines_data();
    void dateLines();

    void saveJudgesEveryPage();
    void refusedRowKeepsTheInput();
    void vanishedRowOffersSaveAsNew_data();
    void vanishedRowOffersSaveAsNew();
    void reuseAsksBeforeLosingInput_data();
    void reuseAsksBeforeLosingInput();
    void vanishedRowOpensNoEditor();
    void getPostSwitchCountsAsChange();

    void magicCharacters_data();
    void magicCharacters();
    void undoNeverBringsBackAQuote_data();
    void undoNeverBringsBackAQuote();
    void visibleLineEndings_data();
    void visibleLineEndings();
};

// ---- layout --------------------------------------------------------------------------------

void Test_resourceeditor::controlClasses_data()
{
    // The expected counts add up to 185, the size of the whole table that
    // everyControlByNameAndAccessor checks, so a control added to the table changes both tests.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<int>("count");
    QTest::newRow("labels") << int(EditorControls::Kind::Label) << QByteArray("QLabel") << 56;
    QTest::newRow("canvases") << int(EditorControls::Kind::Canvas) << QByteArray("QWidget") << 41;
    QTest::newRow("pop-up menus") << int(EditorControls::Kind::PopupMenu) << QByteArray("QComboBox")
                                  << 23;
    QTest::newRow("text fields") << int(EditorControls::Kind::TextField) << QByteArray("QLineEdit")
                                 << 20;
    QTest::newRow("check boxes") << int(EditorControls::Kind::CheckBox) << QByteArray("QCheckBox")
                                 << 20;
    QTest::newRow("text areas") << int(EditorControls::Kind::TextArea) << QByteArray("MyTextArea")
                                << 6;
    QTest::newRow("radio buttons")
        << int(EditorControls::Kind::RadioButton) << QByteArray("QRadioButton") << 2;
    QTest::newRow("bevel buttons")
        << int(EditorControls::Kind::BevelButton) << QByteArray("BevelButton") << 4;
    QTest::newRow("page panel") << int(EditorControls::Kind::PagePanel) << QByteArray("PagePanel")
                                << 1;
    QTest::newRow("lines") << int(EditorControls::Kind::Line)
                           << QByteArray("MyStaticBasisTools::MyLine") << 12;
}

void Test_resourceeditor::controlClasses()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, className);
    QFETCH(int, count);
    WManageResource editor;
    int found = 0;
    for (const EditorControls::ControlRow& controlRow : EditorControls::all()) {
        if (int(controlRow.kind) != kind)
            continue;
        ++found;
        QWidget* control = editor.findChild<QWidget*>(QString::fromLatin1(controlRow.name));
        QVERIFY2(control, controlRow.name);
        // inherits() compares with the class name in the meta-object, namespace included, and
        // accepts subclasses too. For the canvases, listed as QWidget, that means a widget of
        // whatever class passes.
        QVERIFY2(control->inherits(className.constData()), controlRow.name);
    }
    QCOMPARE(found, count);
}

void Test_resourceeditor::everyControlByNameAndAccessor()
{
    WManageResource first;
    // The second window serves the end of the test: text set through an accessor of the first
    // window must not appear in this one.
    WManageResource second;
    QCOMPARE(EditorControls::all().size(), std::size_t(185));
    QSet<QString> names;
    for (const EditorControls::ControlRow& controlRow : EditorControls::all()) {
        const QString name = QString::fromLatin1(controlRow.name);
        QVERIFY2(!names.contains(name), controlRow.name);
        names.insert(name);
        // One match exactly: if two children shared a name, findChild would return just one of
        // them and hide the other.
        QCOMPARE(first.findChildren<QWidget*>(name).size(), 1);
        // A label is read as it shows (nothing while it shows nothing), a line, a sign, the
        // background picture and the page panel by nothing (they show nothing to read), any
        // other control by a name of its own.
        QWidget* control = first.findChild<QWidget*>(name);
        if (auto* label = qobject_cast<QLabel*>(control))
            QCOMPARE(spokenName(label), label->text());
        else if (controlRow.kind == EditorControls::Kind::Line ||
                 controlRow.kind == EditorControls::Kind::Canvas ||
                 controlRow.kind == EditorControls::Kind::PagePanel)
            QVERIFY2(spokenName(control).isEmpty(), controlRow.name);
        else
            QVERIFY2(!spokenName(control).isEmpty(), controlRow.name);
    }
    // The table is also handed out in seven slices, six of 30 rows and a last one of 5: 6 * 30 + 5
    // = 185.
    for (int step = 0; step < 7; ++step)
        QCOMPARE(EditorControls::step(step).size(), std::size_t(step < 6 ? 30 : 5));
    // Each window's accessors answer its own controls, the same object every time.
    QCOMPARE(first.TFLabel(), first.findChild<QLineEdit*>(u"TFLabel"_s));
    QCOMPARE(first.TFLabel(), first.TFLabel());
    first.TFLabel()->setText(u"one"_s);
    QCOMPARE(second.TFLabel()->text(), QString());
    QCOMPARE(first.TANotesComments(), first.findChild<MyTextArea*>(u"TANotesComments"_s));
    QCOMPARE(first.Page2MyLine1(), first.findChild<MyStaticBasisTools::MyLine*>(u"Page2MyLine1"_s));
}

void Test_resourceeditor::tabOrderOfEachPage_data()
{
    // The page, a connection type that enables its fields, and the order Tab walks from the
    // first control that takes the focus, the frame's buttons last, round to the first again.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("order");

    // BBGoBack is disabled on the first page and BBGoForward on the last, and Tab skips disabled
    // widgets. BBSaveResource is in none of the lists, because the label is left empty and Save
    // therefore stays disabled.
    const QStringList frameFirst = {u"BBGoForward"_s, u"BBClose"_s};
    const QStringList frame = {u"BBGoForward"_s, u"BBGoBack"_s, u"BBClose"_s};
    const QStringList frameLast = {u"BBGoBack"_s, u"BBClose"_s};
    QTest::newRow("1 general, ping")
        << 1 << u"Ping (ICMP 8)"_s
        << QStringList{u"TFLabel"_s, u"CBStatusFlag"_s, u"PMConnectionType"_s, u"TFAddress"_s} +
               frameFirst;
    QTest::newRow("1 general, TCP")
        << 1 << u"TCP"_s
        << QStringList{u"TFLabel"_s, u"CBStatusFlag"_s, u"PMConnectionType"_s, u"TFPort"_s,
                       u"TFAddress"_s} +
               frameFirst;
    QTest::newRow("2 TCP") << 2 << u"TCP"_s
                           << QStringList{u"TATCPRequestData"_s, u"PMTCPLineEndingsType"_s,
                                          u"PMTCPMaxResponseSize"_s, u"TFTCPSearchResponseData"_s,
                                          u"CBTCPSearchResponseDataEnableRegEx"_s} +
                                  frame;
    QTest::newRow("3 HTTP")
        << 3 << u"HTTP"_s
        << QStringList{u"TAHTTPRequestHeader"_s,      u"RBGetHTTPRequestData"_s,
                       u"RBPostHTTPRequestData"_s,    u"TAHTTPRequestData"_s,
                       u"TFHTTPAuthenticationUser"_s, u"TFHTTPAuthenticationPassword"_s,
                       u"TFRequiredHTTPStatusCode"_s, u"PMHTTPMaxResponseSize"_s,
                       u"TFHTTPSearchResponseData"_s, u"CBHTTPSearchResponseDataEnableRegEx"_s} +
               frame;
    QTest::newRow("3 SMTP") << 3 << u"SMTP"_s
                            << QStringList{u"TFMailAccountUserName"_s, u"TFMailAccountPassword"_s,
                                           u"TFTestMailSender"_s,      u"TFTestMailRecipient"_s,
                                           u"TFTestMailSubject"_s,     u"TATestMailBody"_s} +
                                   frame;
    // Six controls, then three for each of the seven days and three for the maintenance window: 6
    // + 21 + 3 = 30, followed by the three buttons of the frame.
    QStringList schedule = {u"PMTestDelay"_s,
                            u"PMCheckThresholdValue"_s,
                            u"CBRepeatAlertDuringDowntime"_s,
                            u"CBShorterDelayDuringDowntime"_s,
                            u"CBAlertWhenBackAvailable"_s,
                            u"TFTimeout"_s};
    for (const QString& day : ResourceFormMapping::dayNames())
        schedule << u"CBCheckWeekday"_s + day << u"PM"_s + day + u"Start"_s
                 << u"PM"_s + day + u"Stop"_s;
    schedule << u"CBDailyMaintenanceTimeFrame"_s << u"PMDailyMaintenanceStart"_s
             << u"PMDailyMaintenanceStop"_s;
    QTest::newRow("4 schedule") << 4 << u"Ping (ICMP 8)"_s << schedule + frame;
    QTest::newRow("5 notifications")
        << 5 << u"Ping (ICMP 8)"_s
        << QStringList{u"CBLocalNotificationSound"_s,
                       u"CBLocalNotificationVoice"_s,
                       u"CBLocalNotificationPopUpWindow"_s,
                       u"PMLocalNotificationPopUpWindowAutoClosePeriod"_s,
                       u"CBRemoteNotificationEMail"_s,
                       u"TFRemoteNotificationEMailRecipients"_s,
                       u"TFRemoteNotificationEMailSubject"_s,
                       u"TARemoteNotificationEMailMessageBody"_s,
                       u"CBRemoteNotificationSMS"_s,
                       u"TFRemoteNotificationSMSRecipients"_s,
                       u"TFRemoteNotificationSMSMessage"_s,
                       u"CBRemoteNotificationURLAddress"_s,
                       u"TFRemoteNotificationURLAddress"_s,
                       u"TFRemoteNotificationURLPort"_s} +
               frame;
    QTest::newRow("6 notes") << 6 << u"Ping (ICMP 8)"_s
                             << QStringList{u"TANotesComments"_s} + frameLast;
}

void Test_resourceeditor::tabOrderOfEachPage()
{
    QFETCH(int, page);
    QFETCH(QString, type);
    QFETCH(QStringList, order);
    // The gateways are switched on before the editor is made, because it enables the e-mail and
    // SMS boxes by them when it opens, and a disabled box would not take the focus.
    Config::set(ConfigKey::MailGatewayStatus, true);
    Config::set(ConfigKey::SMSGatewayStatus, true);
    WManageResource* editor = newEditor();
    QVERIFY(QTest::qWaitForWindowActive(editor));
    editor->PMConnectionType()->setCurrentText(type);
    // Every switch of the page on, so that the fields it governs take the focus; no previews.
    editor->FlagBeQuiet = true;
    for (QCheckBox* box :
         {editor->CBLocalNotificationPopUpWindow(), editor->CBRemoteNotificationEMail(),
          editor->CBRemoteNotificationSMS(), editor->CBRemoteNotificationURLAddress(),
          editor->CBDailyMaintenanceTimeFrame()})
        box->setChecked(true);
    editor->FlagBeQuiet = false;
    for (int i = 1; i < page; ++i)
        editor->BBGoForward()->click();
    QCOMPARE(editor->PPResources()->value(), page - 1);
    // The frame's last button hands on to the page's first control.
    editor->BBClose()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(editor->BBClose(), Qt::Key_Tab);
    QWidget* first = QApplication::focusWidget();
    QVERIFY(first);
    QStringList walked;
    // The walk ends when the focus returns to the first control. If that does not happen, the size
    // limit stops it one entry beyond the expected length, and the comparison below fails instead
    // of the test hanging. Tab goes to the text areas as well, so they must pass the focus on
    // rather than insert a tab.
    for (QWidget* focused = first; walked.size() <= order.size();) {
        walked.append(focused->objectName());
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = QApplication::focusWidget();
        QVERIFY(focused);
        if (focused == first)
            break;
    }
    QCOMPARE(walked, order);
    // Signs and lines only show something and take no input, so they must not stand in the Tab
    // chain.
    QCOMPARE(editor->CSignTFLabel()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(editor->Page1MyLine1()->focusPolicy(), Qt::NoFocus);
}

void Test_resourceeditor::focusStartsInTheFirstField_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("new resource") << u"new"_s;
    QTest::newRow("edited resource") << u"edit"_s;
    QTest::newRow("reused editor") << u"reuse"_s;
}

// The first keys typed into a new editor go into its first field, and a space there does not
// turn the page.
void Test_resourceeditor::focusStartsInTheFirstField()
{
    QFETCH(QString, how);
    WManageResource* editor = nullptr;
    if (how == u"new"_s) {
        editor = newEditor();
    } else {
        editor = editEditor();
        QVERIFY(editor);
    }
    // Without an active window QApplication::focusWidget() is null, so the focus checks have to
    // wait for it.
    QVERIFY(QTest::qWaitForWindowActive(editor));
    if (how == u"reuse"_s) {
        // The focus is moved away first, so that finding it in TFLabel afterwards shows that
        // refilling an open editor sets it again. Nothing was changed in the editor, so refilling
        // it asks no question.
        editor->BBClose()->setFocus();
        QVERIFY(m_store->addResource(u"2025-01-02 03:04:06...222222"_s,
                                     storedResource({{u"Label"_s, u"Mail"_s}})));
        WindowAccess::sharedResourceEditor(u"2025-01-02 03:04:06...222222"_s);
        QCOMPARE(WManageResource::Instance(), editor);
    }
    QCOMPARE(QApplication::focusWidget(), editor->TFLabel());
    editor->TFLabel()->clear();
    // The space in the text matters: on a step button it would press the button and turn the page,
    // which the page check at the end would show.
    QTest::keyClicks(QApplication::focusWidget(), u"Web server"_s);
    QCOMPARE(editor->TFLabel()->text(), u"Web server"_s);
    QCOMPARE(editor->PPResources()->value(), 0);
}

void Test_resourceeditor::sampleGeometries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("page");
    // Positions are relative to the parent widget: the frame for page 0, otherwise the page
    // itself. The two step buttons share one pixel column: BBGoBack covers 20 to 299, and
    // BBGoForward starts at 299.
    QTest::newRow("background") << u"CBackground"_s << QRect(430, 445, 150, 159) << 0;
    QTest::newRow("next step") << u"BBGoForward"_s << QRect(299, 612, 281, 22) << 0;
    QTest::newRow("previous step") << u"BBGoBack"_s << QRect(20, 612, 280, 22) << 0;
    QTest::newRow("page panel") << u"PPResources"_s << QRect(0, 0, 600, 600) << 0;
    QTest::newRow("label field") << u"TFLabel"_s << QRect(20, 69, 508, 22) << 1;
    QTest::newRow("status line") << u"LStatusFlag"_s << QRect(20, 121, 520, 20) << 1;
    QTest::newRow("TCP size") << u"PMTCPMaxResponseSize"_s << QRect(20, 270, 222, 20) << 2;
    QTest::newRow("status code") << u"TFRequiredHTTPStatusCode"_s << QRect(376, 187, 152, 22) << 3;
    QTest::newRow("maintenance start")
        << u"PMDailyMaintenanceStart"_s << QRect(40, 433, 150, 20) << 4;
    QTest::newRow("Sunday sign") << u"CSignCBCheckWeekdaySunday"_s << QRect(540, 375, 40, 20) << 4;
    QTest::newRow("URL field") << u"TFRemoteNotificationURLAddress"_s << QRect(34, 519, 399, 22)
                               << 5;
    QTest::newRow("notes") << u"TANotesComments"_s << QRect(20, 69, 508, 477) << 6;
    QTest::newRow("dates") << u"LResourceStatistics"_s << QRect(20, 570, 560, 30) << 6;
    QTest::newRow("page 6 second line") << u"Page6MyLine2"_s << QRect(20, 558, 560, 1) << 6;
}

void Test_resourceeditor::sampleGeometries()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(int, page);
    WManageResource editor;
    QWidget* control = editor.findChild<QWidget*>(name);
    QCOMPARE(control->geometry(), geometry);
    // Page 0 marks what is not on a page: the panel itself and the controls beside it in the same
    // parent, which stay in view while the pages change.
    QWidget* expectedParent =
        page == 0 ? editor.PPResources()->parentWidget() : editor.PPResources()->page(page);
    QCOMPARE(control->parentWidget(), expectedParent);
}

void Test_resourceeditor::startStates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    // A new form starts as a ping check, which uses neither the port nor the HTTP page, so LTFPort
    // and the page 3 headline have this grey while LTFLabel is black.
    const QColor grey(160, 160, 160);
    QTest::newRow("port disabled") << u"TFPort"_s << u"enabled"_s << QVariant(false);
    QTest::newRow("port empty") << u"TFPort"_s << u"text"_s << QVariant(QString());
    QTest::newRow("port caption grey") << u"LTFPort"_s << u"colour"_s << QVariant(grey);
    QTest::newRow("label caption black")
        << u"LTFLabel"_s << u"colour"_s << QVariant(QColor(0, 0, 0));
    QTest::newRow("timeout") << u"TFTimeout"_s << u"text"_s << QVariant(u"1000"_s);
    QTest::newRow("shorter delay ticked")
        << u"CBShorterDelayDuringDowntime"_s << u"checked"_s << QVariant(true);
    QTest::newRow("sound ticked") << u"CBLocalNotificationSound"_s << u"checked"_s
                                  << QVariant(true);
    QTest::newRow("voice clear") << u"CBLocalNotificationVoice"_s << u"checked"_s
                                 << QVariant(false);
    QTest::newRow("auto-close disabled")
        << u"PMLocalNotificationPopUpWindowAutoClosePeriod"_s << u"enabled"_s << QVariant(false);
    QTest::newRow("URL field") << u"TFRemoteNotificationURLAddress"_s << u"text"_s
                               << QVariant(u"http://"_s);
    QTest::newRow("URL port") << u"TFRemoteNotificationURLPort"_s << u"text"_s << QVariant(u"80"_s);
    QTest::newRow("URL port disabled")
        << u"TFRemoteNotificationURLPort"_s << u"enabled"_s << QVariant(false);
    QTest::newRow("period") << u"PMTestDelay"_s << u"currentText"_s << QVariant(u"10 minutes"_s);
    QTest::newRow("threshold") << u"PMCheckThresholdValue"_s << u"currentText"_s
                               << QVariant(u"After two errors"_s);
    QTest::newRow("auto-close") << u"PMLocalNotificationPopUpWindowAutoClosePeriod"_s
                                << u"currentText"_s << QVariant(u"10 seconds"_s);
    QTest::newRow("HTTP size") << u"PMHTTPMaxResponseSize"_s << u"currentText"_s
                               << QVariant(u"10 KB"_s);
    QTest::newRow("connection type")
        << u"PMConnectionType"_s << u"currentText"_s << QVariant(u"Ping (ICMP 8)"_s);
    QTest::newRow("maintenance stop")
        << u"PMDailyMaintenanceStop"_s << u"currentText"_s << QVariant(u"24:00"_s);
    QTest::newRow("maintenance off")
        << u"PMDailyMaintenanceStop"_s << u"enabled"_s << QVariant(false);
    QTest::newRow("GET chosen") << u"RBGetHTTPRequestData"_s << u"checked"_s << QVariant(true);
    QTest::newRow("GET disabled") << u"RBGetHTTPRequestData"_s << u"enabled"_s << QVariant(false);
    QTest::newRow("state line") << u"LStatusFlag"_s << u"text"_s
                                << QVariant(EditorTexts::SayResourceActive());
    QTest::newRow("one ampersand shown")
        << u"LPage4Headline1"_s << u"text"_s << QVariant(u"Delay & Threshold"_s);
    QTest::newRow("page 3 headline grey") << u"LPage3Headline1"_s << u"colour"_s << QVariant(grey);
    QTest::newRow("save off") << u"BBSaveResource"_s << u"enabled"_s << QVariant(false);
    QTest::newRow("back off") << u"BBGoBack"_s << u"enabled"_s << QVariant(false);
    QTest::newRow("forward on") << u"BBGoForward"_s << u"enabled"_s << QVariant(true);
    QTest::newRow("dates empty") << u"LResourceStatistics"_s << u"text"_s << QVariant(QString());
}

void Test_resourceeditor::startStates()
{
    QFETCH(QString, name);
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    WManageResource editor;
    QWidget* control = editor.findChild<QWidget*>(name);
    // "colour" is no Qt property but a word of this table, and it is read from the palette. The
    // other names are Qt properties and go through property(), such as "text", "checked" or
    // "currentText".
    if (property == u"colour")
        QCOMPARE(control->palette().color(QPalette::WindowText), value.value<QColor>());
    else
        QCOMPARE(control->property(property == u"enabled" ? "enabled" : property.toLatin1()),
                 value);
    QVERIFY(!editor.FlagUnsavedModifications || !editor.MissingElements);
    QVERIFY(!editor.MissingElements);
}

void Test_resourceeditor::menuRows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("connection types")
        << u"PMConnectionType"_s << 17 << u"Ping (ICMP 8)"_s << u"SMTPS (TLS 1.2)"_s;
    QTest::newRow("periods") << u"PMTestDelay"_s << 12 << u"30 seconds"_s << u"24 hours"_s;
    QTest::newRow("thresholds") << u"PMCheckThresholdValue"_s << 10
                                << u"Immediately after first try"_s << u"After ten errors"_s;
    QTest::newRow("auto-close") << u"PMLocalNotificationPopUpWindowAutoClosePeriod"_s << 3
                                << u"10 seconds"_s << u"60 seconds"_s;
    // A start time for each quarter of an hour makes 24 * 4 = 96 rows. The stop times run
    // backwards from 24:00 to 01:00, which makes 23 * 4 + 1 = 93 rows.
    QTest::newRow("start times") << u"PMThursdayStart"_s << 96 << u"00:00"_s << u"23:45"_s;
    QTest::newRow("stop times") << u"PMThursdayStop"_s << 93 << u"24:00"_s << u"01:00"_s;
    QTest::newRow("maintenance stop")
        << u"PMDailyMaintenanceStop"_s << 93 << u"24:00"_s << u"01:00"_s;
    QTest::newRow("HTTP sizes") << u"PMHTTPMaxResponseSize"_s << 7 << u"Headers only"_s
                                << u"Unlimited"_s;
    QTest::newRow("TCP sizes") << u"PMTCPMaxResponseSize"_s << 6 << u"10 KB"_s << u"Unlimited"_s;
    QTest::newRow("line ends") << u"PMTCPLineEndingsType"_s << 3 << u"Unix (LF)"_s
                               << u"Macintosh (CR)"_s;
}

void Test_resourceeditor::menuRows()
{
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    WManageResource editor;
    auto* menu = editor.findChild<QComboBox*>(name);
    QCOMPARE(menu->count(), count);
    QCOMPARE(menu->itemText(0), first);
    QCOMPARE(menu->itemText(count - 1), last);
}

void Test_resourceeditor::digitFields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // A refused character is dropped and the typing goes on, so "8a0b" leaves "80". The port takes
    // ten digits and the timeout six; a longer entry keeps its first digits.
    QTest::newRow("port: letters refused") << u"TFPort"_s << u"8a0b"_s << u"80"_s;
    QTest::newRow("port: eleventh digit refused")
        << u"TFPort"_s << u"12345678901"_s << u"1234567890"_s;
    QTest::newRow("status code") << u"TFRequiredHTTPStatusCode"_s << u"2x00"_s << u"200"_s;
    QTest::newRow("URL port") << u"TFRemoteNotificationURLPort"_s << u"84-43"_s << u"8443"_s;
    QTest::newRow("timeout: seventh digit refused")
        << u"TFTimeout"_s << u"1234567"_s << u"123456"_s;
}

void Test_resourceeditor::digitFields()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    WManageResource editor;
    auto* field = editor.findChild<QLineEdit*>(name);
    // TFPort starts disabled, since ping has no port, and a disabled field takes no keys. The text
    // then goes in key by key, so each character is accepted or refused by itself.
    field->setEnabled(true);
    field->clear();
    QTest::keyClicks(field, typed);
    QCOMPARE(field->text(), shown);
}

void Test_resourceeditor::fixedSizeWithMenuBar()
{
    WManageResource* editor = newEditor();
    auto* bar = editor->findChild<QMenuBar*>(u"MenuBarMain"_s);
    QVERIFY(bar);
    // Equal minimum and maximum fix the size. The menu bar sits on top of content 600 wide and 700
    // high, so its height, which depends on the platform's style, is added rather than written as
    // a number.
    QCOMPARE(editor->minimumSize(), editor->maximumSize());
    QCOMPARE(editor->width(), 600);
    QCOMPARE(editor->height(), 700 + bar->height());
    QCOMPARE(editor->PPResources()->parentWidget()->size(), QSize(600, 700));
    QVERIFY(!(editor->windowFlags() & Qt::WindowMaximizeButtonHint));
    QStringList menus;
    for (QAction* action : bar->actions())
        menus.append(action->menu() ? action->menu()->objectName() : QString());
    QCOMPARE(menus,
             QStringList({u"ResourcesMenu"_s, u"EditMenu"_s, u"AdminMenu"_s, u"AssistanceMenu"_s}));
    // QWidget::resize is held to the maximum size, so asking for 800 still leaves a width of 600.
    editor->resize(800, 900);
    QCOMPARE(editor->width(), 600);
}

// ---- window lifecycle ----------------------------------------------------------------------

void Test_resourceeditor::navigation_data()
{
    QTest::addColumn<QString>("presses"); // f forward, b back
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("backOn");
    QTest::addColumn<bool>("forwardOn");
    // The page is the panel's value, 0 to 5. A press at either end does nothing: six times f still
    // gives 5, and b at the start leaves 0.
    QTest::newRow("start") << QString() << 0 << false << true;
    QTest::newRow("back at the first page") << u"b"_s << 0 << false << true;
    QTest::newRow("one forward") << u"f"_s << 1 << true << true;
    QTest::newRow("to the last page") << u"fffff"_s << 5 << true << false;
    QTest::newRow("forward at the last page") << u"ffffff"_s << 5 << true << false;
    QTest::newRow("back from the last page") << u"fffffb"_s << 4 << true << true;
    QTest::newRow("there and back") << u"fffffbbbbb"_s << 0 << false << true;
}

void Test_resourceeditor::navigation()
{
    QFETCH(QString, presses);
    QFETCH(int, page);
    QFETCH(bool, backOn);
    QFETCH(bool, forwardOn);
    WManageResource* editor = newEditor();
    for (const QChar press : presses) {
        // The actions are called directly and not through click(), because a disabled button
        // ignores click(). So the test shows that the actions themselves stop at the first and the
        // last page.
        if (press == u'f')
            editor->BBGoForward_Action();
        else
            editor->BBGoBack_Action();
    }
    QCOMPARE(editor->PPResources()->value(), page);
    QCOMPARE(editor->BBGoBack()->isEnabled(), backOn);
    QCOMPARE(editor->BBGoForward()->isEnabled(), forwardOn);
    // page() counts from 1 and value() from 0, so value 0 belongs to page(1).
    QCOMPARE(editor->PPResources()->page(page + 1)->isVisible(), true);
}

void Test_resourceeditor::spaceWalksThePagesAndNeverSaves_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("focusAtTheEnd");
    QTest::newRow("back to the first page") << u"BBGoBack"_s << 3 << 0 << u"BBGoForward"_s;
    QTest::newRow("forward to the last page") << u"BBGoForward"_s << 2 << 5 << u"BBGoBack"_s;
}

// Space held on a step button walks to the end of the pages; the button that turns off there
// hands the focus to the other step button, so one more Space turns back a page and neither
// saves nor closes.
void Test_resourceeditor::spaceWalksThePagesAndNeverSaves()
{
    QFETCH(QString, button);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, focusAtTheEnd);
    // A loaded resource is complete, so Save is enabled on the whole way. With Save disabled the
    // test could not tell whether Space might have saved.
    WManageResource* editor = editEditor();
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowActive(editor));
    for (int i = 0; i < from; ++i)
        editor->BBGoForward()->click();
    QVERIFY(editor->BBSaveResource()->isEnabled());
    auto* step = editor->findChild<QPushButton*>(button);
    step->setFocus(Qt::TabFocusReason);
    QStringList walked;
    // Each round presses Space on the widget that has the focus and then notes which one has it.
    // Going from 3 to 0 takes three presses: after two of them the focus is still on BBGoBack;
    // after the third, on the first page, that button is disabled and BBGoForward has the focus.
    for (int page = from; page != to; page += to > from ? 1 : -1) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        walked.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(editor->PPResources()->value(), to);
    QStringList expected(qAbs(to - from) - 1, button);
    expected.append(focusAtTheEnd);
    QCOMPARE(walked, expected);
    // This press lands on the other step button, so it leads one page back the way the walk came:
    // from 0 to 1, or from 5 to 4.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(editor->PPResources()->value(), to > from ? to - 1 : to + 1);
    QVERIFY(editor->isVisible());
    QCOMPARE(stored(kTag, u"Label"_s), editor->TFLabel()->text());
    QVERIFY(!editor->FlagRecordSaved);
}

// The keyboard stays on the step button while Space walks the pages: a screen reader is told
// each page shown by the description of the button that has the keyboard.
void Test_resourceeditor::stepsTellThePageShown()
{
    WManageResource* editor = newEditor();
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowActive(editor));
    editor->BBGoForward()->setFocus(Qt::TabFocusReason);
    QCOMPARE(spokenDescription(editor->BBGoForward()), u"General Settings"_s);
    AnnouncementLog log;
    QStringList heard;
    // Five presses lead through pages 2 to 6. BBGoForward is then disabled and the focus is on
    // BBGoBack, so the sixth press returns to page 5; hence "Local Notifications" stands twice in
    // the list. take() is called after each press, so that an announcement is matched with the
    // widget that has the focus at that moment.
    for (int press = 0; press < 6; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        for (const AnnouncementLog::Announcement& told : log.take()) {
            // An announcement counts only if it comes from the button that has the keyboard, so a
            // change told by the other step button does not put a page into the list twice.
            if (told.type == QAccessible::DescriptionChanged &&
                told.object == QApplication::focusWidget())
                heard.append(spokenDescription(QApplication::focusWidget()));
        }
    }
    QCOMPARE(heard,
             QStringList({u"TCP | Optional Parameters"_s, u"HTTP, HTTPS | Optional Parameters"_s,
                          u"Delay & Threshold"_s, u"Local Notifications"_s, u"Notes & Comments"_s,
                          u"Local Notifications"_s}));
}

void Test_resourceeditor::gatewaysEnableTheirBoxes_data()
{
    QTest::addColumn<bool>("mail");
    QTest::addColumn<bool>("sms");
    QTest::addColumn<bool>("edit");
    QTest::newRow("new, no gateway") << false << false << false;
    QTest::newRow("new, mail gateway") << true << false << false;
    QTest::newRow("edit, SMS gateway") << false << true << true;
    QTest::newRow("edit, both") << true << true << true;
}

void Test_resourceeditor::gatewaysEnableTheirBoxes()
{
    QFETCH(bool, mail);
    QFETCH(bool, sms);
    QFETCH(bool, edit);
    Config::set(ConfigKey::MailGatewayStatus, mail);
    Config::set(ConfigKey::SMSGatewayStatus, sms);
    // The stored row has an e-mail channel and the new form has none, so isChecked() below must
    // equal edit, whatever the gateways are.
    WManageResource* editor =
        edit ? editEditor({{u"RemoteNotifications"_s, u"email"_s}}) : newEditor();
    QVERIFY(editor);
    QCOMPARE(editor->CBRemoteNotificationEMail()->isEnabled(), mail);
    QCOMPARE(editor->CBRemoteNotificationSMS()->isEnabled(), sms);
    // A stored channel shows ticked even while its gateway is off.
    QCOMPARE(editor->CBRemoteNotificationEMail()->isChecked(), edit);
    // An unticked channel holds its rule: page 5 clears both keys of a new resource.
    editor->PPResources()->setValue(4);
    QVERIFY(!editor->MissingElements->contains(u"RemoteNotificationSMS"_s));
}

void Test_resourceeditor::titles_data()
{
    // WindowType is 1 for a new resource, 2 for an edit and 3 for a clone. A clone keeps the key
    // of its source in RecordIDTag, although its title does not name the resource.
    QTest::addColumn<int>("windowType");
    QTest::addColumn<QString>("title");
    QTest::newRow("new") << 1 << u"Velmoran | Add new resource"_s;
    QTest::newRow("edit") << 2 << u"Velmoran | Edit resource: Router"_s;
    QTest::newRow("clone") << 3 << u"Velmoran | Clone existing resource"_s;
}

void Test_resourceeditor::titles()
{
    QFETCH(int, windowType);
    QFETCH(QString, title);
    WManageResource* editor = windowType == 1 ? newEditor() : editEditor({}, windowType == 3);
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), title);
    QCOMPARE(editor->WindowType, windowType);
    // Loading fills the same controls that a person types into, yet it must not count as a change;
    // otherwise closing an untouched editor would ask a question.
    QVERIFY(!editor->FlagUnsavedModifications);
    QCOMPARE(editor->RecordIDTag, windowType == 1 ? QString() : kTag);
}

void Test_resourceeditor::instanceReusesAnOpenEditor()
{
    // Instance() answers an open editor if there is one; otherwise it builds a hidden one and
    // answers the same one the next time. The hidden one is deleted below, so that the next part
    // starts without an editor.
    WManageResource* fresh = WManageResource::Instance();
    QVERIFY(!fresh->isVisible());
    QCOMPARE(WManageResource::Instance(), fresh);
    delete fresh;
    WManageResource* editor = newEditor();
    QCOMPARE(WManageResource::Instance(), editor);
    editor->close();
    // Closing only schedules the deletion. Deferred deletions are carried out once control is back
    // in the event loop, which does not happen inside this function, so they are sent by hand here
    // and in the tests below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(editors().isEmpty());
    WManageResource* another = WManageResource::Instance();
    QVERIFY(another != nullptr);
    QVERIFY(!another->isVisible());
}

void Test_resourceeditor::closing_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("answer"); // "1", "2", "close box", or "" for no question
    QTest::addColumn<bool>("stays");
    // The question comes up only for a changed form, and a quit request, a forced quit or a saved
    // record keeps it away even then. Answer 1 throws the input away; answer 2 and the dialog's
    // close box keep the editor open.
    QTest::newRow("untouched") << u"untouched"_s << QString() << false;
    QTest::newRow("changed, yes") << u"changed"_s << u"1"_s << false;
    QTest::newRow("changed, no") << u"changed"_s << u"2"_s << true;
    QTest::newRow("changed, question closed") << u"changed"_s << u"close box"_s << true;
    QTest::newRow("changed while quitting") << u"quitting"_s << QString() << false;
    QTest::newRow("changed, forced quit") << u"forced"_s << QString() << false;
    QTest::newRow("changed and saved") << u"saved"_s << QString() << false;
}

void Test_resourceeditor::closing()
{
    QFETCH(QString, situation);
    QFETCH(QString, answer);
    QFETCH(bool, stays);
    WManageResource* editor = newEditor();
    if (situation != u"untouched")
        QTest::keyClicks(editor->TFLabel(), u"x"_s);
    if (situation == u"quitting")
        QuitRequest::request();
    if (situation == u"forced")
        m_store->app().DataExchange.insert(ExchangeKey::ForcedQuit, true);
    // The flag is set by hand, because a real save would close the editor itself and leave nothing
    // to click.
    if (situation == u"saved")
        editor->FlagRecordSaved = true;
    bool asked = false;
    // Installed before the click that raises the question. "asked" stays false if the dialog does
    // not come up, which is what the rows without an answer expect.
    whenShown<WGenericTwoButtonDialogue>([&](QWidget* window) {
        asked = true;
        if (answer == u"close box")
            window->close();
        else
            click(window, u"BBAction"_s + answer);
    });
    // The close may delete the editor, so it is watched through a QPointer, which turns null then;
    // the raw pointer must not be used after that.
    QPointer<WManageResource> watched(editor);
    editor->BBClose()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(asked, !answer.isEmpty());
    QCOMPARE(!watched.isNull() && watched->isVisible(), stays);
    if (stays)
        QCOMPARE(watched->TFLabel()->text(), u"x"_s);
    m_store->app().DataExchange.remove(ExchangeKey::ForcedQuit);
}

// ---- validation ----------------------------------------------------------------------------

void Test_resourceeditor::newResourceSavesAfterPagesShown()
{
    Clock::setFixedNow(QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30)));
    WManageResource* editor = newEditor();
    // Showing page 1 judged its signs: only the port of a ping check holds already.
    QCOMPARE(editor->MissingElements->size(), 9);
    QVERIFY(!editor->MissingElements->contains(u"Port"_s));
    QTest::keyClicks(editor->TFLabel(), u"Router"_s);
    QTest::keyClicks(editor->TFAddress(), u"192.0.2.1"_s);
    // Label and address are filled in, but keys of pages that have not been shown are still
    // missing, so Save stays off.
    QVERIFY(!editor->BBSaveResource()->isEnabled());
    QStringList left;
    // Four steps show pages 2 to 5. Save may come on only at the last of them, page 5 with the
    // notifications; page 6, the notes, need not be seen before saving.
    for (int page = 1; page < 5; ++page) {
        editor->BBGoForward()->click();
        QVERIFY2(!editor->BBSaveResource()->isEnabled() || page == 4, qPrintable(left.join(u',')));
    }
    QVERIFY(editor->MissingElements->isEmpty());
    QVERIFY(editor->BBSaveResource()->isEnabled());
    QPointer<WManageResource> watched(editor);
    editor->BBSaveResource()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(watched.isNull());
    const QStringList saved = tags();
    QCOMPARE(saved.size(), 1);
    // A key is made of the creation time, three dots and a six-digit number that does not start
    // with 0, so from 100000 to 999999. Its time part has to be the row's own AdditionDate.
    static const QRegularExpression key(
        u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\.\\.[1-9]\\d{5}$"_s);
    QVERIFY2(key.match(saved[0]).hasMatch(), qPrintable(saved[0]));
    QVERIFY(saved[0].startsWith(stored(saved[0], u"AdditionDate"_s)));
    compareSettings(saved[0], storedResource({}));
    // A new row gets this fixed date as its last check, and saving an edit writes it again, as
    // editKeepsKeyAndDatesResetsCheckState shows.
    QCOMPARE(stored(saved[0], u"LastCheckDate"_s), u"1977-09-01 12:30:00"_s);
    QCOMPARE(stored(saved[0], u"LastCheckResult"_s), QString());
}

void Test_resourceeditor::savedResourceShowsInTheListAtOnce()
{
    WMain* main = WMain::Instance();
    main->show();
    // The engine's ticks would redraw the list behind the test's back.
    for (const char* name : {"TimerThreadPerformChecks", "TimerAutoRefreshUserInterface"})
        main->findChild<QTimer*>(QString::fromLatin1(name))->stop();
    QCOMPARE(main->rowCount(), 0);
    WManageResource* editor = newEditor();
    editor->TFLabel()->setText(u"Router"_s);
    editor->TFAddress()->setText(u"192.0.2.1"_s);
    walkAllPages(editor);
    editor->BBSaveResource()->click();
    // With both timers stopped, the new row can only have come into the list through the save
    // itself.
    QCOMPARE(main->rowCount(), 1);
    QCOMPARE(main->rowTag(0), tags().value(0));
    // cleanup deletes editors only, so the main window goes here, under a quit request that is
    // withdrawn right afterwards.
    QuitRequest::request();
    delete main;
    QuitRequest::reset();
}

void Test_resourceeditor::signVerdicts_data()
{
    QTest::addColumn<QString>("sign");
    QTest::addColumn<QStringList>("steps"); // "Control=value"
    QTest::addColumn<bool>("green");
    QTest::newRow("label empty") << u"CSignTFLabel"_s << QStringList{u"TFLabel="_s} << false;
    QTest::newRow("label one letter") << u"CSignTFLabel"_s << QStringList{u"TFLabel=a"_s} << true;
    QTest::newRow("address only https://")
        << u"CSignTFAddress"_s << QStringList{u"TFAddress=https://"_s} << false;
    QTest::newRow("address https:// and a letter")
        << u"CSignTFAddress"_s << QStringList{u"TFAddress=https://a"_s} << true;
    QTest::newRow("ping without port") << u"CSignTFPort"_s << QStringList{u"TFPort="_s} << true;
    QTest::newRow("TCP without port")
        << u"CSignTFPort"_s << QStringList{u"TFPort="_s, u"PMConnectionType=TCP"_s} << false;
    QTest::newRow("URL of eight characters")
        << u"CSignCBRemoteNotificationURL"_s
        << QStringList{u"CBRemoteNotificationURLAddress=on"_s,
                       u"TFRemoteNotificationURLAddress=http://a"_s}
        << false;
    QTest::newRow("URL of nine characters")
        << u"CSignCBRemoteNotificationURL"_s
        << QStringList{u"CBRemoteNotificationURLAddress=on"_s,
                       u"TFRemoteNotificationURLAddress=http://ab"_s}
        << true;
    QTest::newRow("URL without port") << u"CSignCBRemoteNotificationURL"_s
                                      << QStringList{u"CBRemoteNotificationURLAddress=on"_s,
                                                     u"TFRemoteNotificationURLAddress=http://ab"_s,
                                                     u"TFRemoteNotificationURLPort="_s}
                                      << false;
    QTest::newRow("URL box off") << u"CSignCBRemoteNotificationURL"_s
                                 << QStringList{u"TFRemoteNotificationURLAddress=x"_s} << true;
    // A mail setup that lacks only the recipients, which each row adds. The steps run in order, so
    // "empty subject" first sets the subject to "s" and then clears it again.
    const QStringList mail = {u"CBRemoteNotificationEMail=on"_s,
                              u"TFRemoteNotificationEMailSubject=s"_s,
                              u"TARemoteNotificationEMailMessageBody=b"_s};
    QTest::newRow("two characters after the at sign")
        << u"CSignCBRemoteNotificationEMail"_s
        << (mail + QStringList{u"TFRemoteNotificationEMailRecipients=a@bc"_s}) << true;
    // An address needs two characters behind the at sign: "a@bc" passes and "a@b" does not.
    // Several addresses are parted by a comma alone; a blank after it turns the sign red.
    QTest::newRow("one character after the at sign")
        << u"CSignCBRemoteNotificationEMail"_s
        << (mail + QStringList{u"TFRemoteNotificationEMailRecipients=a@b"_s}) << false;
    QTest::newRow("two addresses")
        << u"CSignCBRemoteNotificationEMail"_s
        << (mail + QStringList{u"TFRemoteNotificationEMailRecipients=a@bc,d@ef"_s}) << true;
    QTest::newRow("blank after the comma")
        << u"CSignCBRemoteNotificationEMail"_s
        << (mail + QStringList{u"TFRemoteNotificationEMailRecipients=a@bc, d@ef"_s}) << false;
    QTest::newRow("empty subject")
        << u"CSignCBRemoteNotificationEMail"_s
        << (mail + QStringList{u"TFRemoteNotificationEMailRecipients=a@bc"_s,
                               u"TFRemoteNotificationEMailSubject="_s})
        << false;
    QTest::newRow("SMS without text")
        << u"CSignCBRemoteNotificationSMS"_s
        << QStringList{u"CBRemoteNotificationSMS=on"_s, u"TFRemoteNotificationSMSRecipients=1"_s,
                       u"TFRemoteNotificationSMSMessage="_s}
        << false;
    // The start must lie before the stop: 10:00 to 09:00 fails, and so does 08:00 to 08:00 in the
    // next row.
    QTest::newRow("Monday reversed")
        << u"CSignCBCheckWeekdayMonday"_s
        << QStringList{u"PMMondayStart=10:00"_s, u"PMMondayStop=09:00"_s} << false;
    QTest::newRow("Friday equal") << u"CSignCBCheckWeekdayFriday"_s
                                  << QStringList{u"PMFridayStart=08:00"_s, u"PMFridayStop=08:00"_s}
                                  << false;
    QTest::newRow("latest start, earliest stop")
        << u"CSignCBCheckWeekdaySunday"_s
        << QStringList{u"PMSundayStart=23:45"_s, u"PMSundayStop=01:00"_s} << false;
    // The window starts out as the whole day, so ticking the box is enough to turn the sign red.
    // Moving the stop from 24:00 to 23:00 turns it green.
    QTest::newRow("maintenance whole day")
        << u"CSignCBDailyMaintenanceTimeFrame"_s << QStringList{u"CBDailyMaintenanceTimeFrame=on"_s}
        << false;
    QTest::newRow("maintenance to 23:00")
        << u"CSignCBDailyMaintenanceTimeFrame"_s
        << QStringList{u"CBDailyMaintenanceTimeFrame=on"_s, u"PMDailyMaintenanceStop=23:00"_s}
        << true;
    QTest::newRow("timeout empty") << u"CSignTFTimeout"_s << QStringList{u"TFTimeout="_s} << false;
    // The encrypted variants are judged like their base type: POP3S asks for a user name, and
    // SMTPS judges the recipient. A POP3 check sends no mail, so its sender sign is green with an
    // empty field.
    QTest::newRow("POP3 user name missing")
        << u"CSignTFMailAccountUserName"_s << QStringList{u"PMConnectionType=POP3S (TLS 1.2)"_s}
        << false;
    QTest::newRow("POP3 sender not needed")
        << u"CSignTFTestMailSender"_s << QStringList{u"PMConnectionType=POP3"_s} << true;
    QTest::newRow("SMTP sender with two at signs")
        << u"CSignTFTestMailSender"_s
        << QStringList{u"PMConnectionType=SMTP"_s, u"TFTestMailSender=a@b@cd"_s} << false;
    QTest::newRow("SMTP recipient") << u"CSignTFTestMailRecipient"_s
                                    << QStringList{u"PMConnectionType=SMTPS (SSL 2/3)"_s,
                                                   u"TFTestMailRecipient=me@example.org"_s}
                                    << true;
    QTest::newRow("status switch off is fine")
        << u"CSignCBStatusFlag"_s << QStringList{u"CBStatusFlag=off"_s} << true;
}

void Test_resourceeditor::signVerdicts()
{
    QFETCH(QString, sign);
    QFETCH(QStringList, steps);
    QFETCH(bool, green);
    WManageResource* editor = newEditor();
    // The sign's page has to be shown before the steps, as a hidden sign does not judge.
    editor->PPResources()->setValue(pageOf(sign) - 1);
    for (const QString& step : steps) {
        // Split at the first equals sign; the rest is the value and may be empty, so "TFLabel="
        // clears the field.
        const qsizetype equals = step.indexOf(u'=');
        setValue(editor, step.left(equals), step.mid(equals + 1));
    }
    auto* shown = editor->findChild<EditorSign*>(sign);
    QCOMPARE(shown->isGreen(), green);
    // A rule lists the keys that its sign files in MissingElements: present while the sign is red,
    // gone when it is green. A sign without a rule is checked by its colour alone. Save is tested
    // only for a red sign, since a green one says nothing about the other fields of this new
    // resource.
    const SignRules::Rule* rule = SignRules::find(sign);
    if (rule)
        for (const QString& key : rule->keys)
            QCOMPARE(editor->MissingElements->contains(key), !green);
    if (!green)
        QVERIFY(!editor->BBSaveResource()->isEnabled());
}

void Test_resourceeditor::weekdaySignsShareTheirKey()
{
    WManageResource* editor = editEditor();
    QVERIFY(editor);
    editor->PPResources()->setValue(3);
    QVERIFY(editor->BBSaveResource()->isEnabled());
    // Only Monday is made wrong, 10:00 to 09:00. The day signs share the key CheckPeriod, so a
    // good verdict on Tuesday must not take the key away while Monday is still red. It goes when
    // Monday becomes 10:00 to 18:00.
    setValue(editor, u"PMMondayStart"_s, u"10:00"_s);
    setValue(editor, u"PMMondayStop"_s, u"09:00"_s);
    QVERIFY(!editor->BBSaveResource()->isEnabled());
    setValue(editor, u"PMTuesdayStop"_s, u"20:00"_s);
    QVERIFY(editor->CSignCBCheckWeekdayTuesday()->isGreen());
    QVERIFY(editor->MissingElements->contains(u"CheckPeriod"_s));
    QVERIFY(!editor->BBSaveResource()->isEnabled());
    setValue(editor, u"PMMondayStop"_s, u"18:00"_s);
    QVERIFY(!editor->MissingElements->contains(u"CheckPeriod"_s));
    QVERIFY(editor->BBSaveResource()->isEnabled());
}

void Test_resourceeditor::signsJudgeOnlyWhileVisible()
{
    WManageResource editor;
    // Before a show method there is no dictionary and no sign judges.
    editor.TFLabel()->setText(u"x"_s);
    // Emptying the label would turn the sign red if it judged, since an empty label is refused;
    // here it stays green.
    editor.TFLabel()->clear();
    QVERIFY(!editor.MissingElements);
    QVERIFY(editor.CSignTFLabel()->isGreen());

    WManageResource* edited = editEditor();
    QVERIFY(edited);
    // Page 1 is shown: a change on page 4 is not judged until page 4 is shown.
    edited->TFTimeout()->clear();
    QVERIFY(!edited->MissingElements->contains(u"Timeout"_s));
    QVERIFY(edited->BBSaveResource()->isEnabled());
    // Value 3 is page 4. Showing the page judges its signs and files the key, without further
    // input.
    edited->PPResources()->setValue(3);
    QVERIFY(edited->MissingElements->contains(u"Timeout"_s));
    QVERIFY(!edited->BBSaveResource()->isEnabled());
}

void Test_resourceeditor::activationJudgesTheCurrentPage()
{
    WManageResource* editor = editEditor();
    QVERIFY(editor);
    {
        // With its signals blocked the field is emptied without its sign being told, so Save stays
        // enabled. The inner braces end the blocking before Event_Activate, which judges the shown
        // page anew.
        const QSignalBlocker blocker(editor->TFLabel());
        editor->TFLabel()->clear();
    }
    QVERIFY(editor->BBSaveResource()->isEnabled());
    editor->Event_Activate();
    QVERIFY(!editor->CSignTFLabel()->isGreen());
    QVERIFY(!editor->BBSaveResource()->isEnabled());
}

// ---- loading and saving --------------------------------------------------------------------

void Test_resourceeditor::roundTrip_data()
{
    QTest::addColumn<Record>("row");
    QTest::addColumn<Record>("saved"); // columns stored otherwise than loaded
    QTest::newRow("ping") << Record{{u"Timeout"_s, u"2000"_s}} << Record{};
    // Line endings and sizes are stored as row numbers of their menus: 1 is the second line
    // ending, and 5 is "Unlimited", the last of the six TCP sizes.
    QTest::newRow("TCP") << Record{{u"ConnectionType"_s, u"TCP"_s},
                                   {u"Port"_s, u"23"_s},
                                   {u"TCPRequestData"_s, u"HELO\nQUIT"_s},
                                   {u"TCPLineEndingsType"_s, u"1"_s},
                                   {u"TCPMaxResponseSize"_s, u"5"_s},
                                   {u"TCPSearchResponseData"_s, u"ready"_s},
                                   {u"TCPSearchResponseDataOptionRegEx"_s, u"FALSE"_s}}
                         << Record{};
    QTest::newRow("HTTPS") << Record{{u"ConnectionType"_s, u"HTTPS (TLS 1.1)"_s},
                                     {u"Port"_s, u"443"_s},
                                     {u"Address"_s, u"https://example.org/"_s},
                                     {u"HTTPRequestHeaders"_s, u"Accept=*/*\nConnection=close"_s},
                                     {u"HTTPRequestDataType"_s, u"POST"_s},
                                     {u"HTTPRequestData"_s, u"a=1"_s},
                                     {u"HTTPAuthenticationUser"_s, u"user"_s},
                                     {u"HTTPAuthenticationPassword"_s, u"secret"_s},
                                     {u"RequiredHTTPStatusCode"_s, u"200"_s},
                                     {u"HTTPMaxResponseSize"_s, u"0"_s},
                                     {u"HTTPSearchResponseData"_s, u"ok"_s},
                                     {u"HTTPSearchResponseDataOptionRegEx"_s, u"FALSE"_s}}
                           << Record{};
    QTest::newRow("POP3S") << Record{{u"ConnectionType"_s, u"POP3S (TLS 1.2)"_s},
                                     {u"Port"_s, u"995"_s},
                                     {u"MailAccountUserName"_s, u"me"_s},
                                     {u"MailAccountPassword"_s, u"pw"_s}}
                           << Record{};
    QTest::newRow("SMTP") << Record{{u"ConnectionType"_s, u"SMTP"_s},
                                    {u"Port"_s, u"25"_s},
                                    {u"MailAccountUserName"_s, u"me"_s},
                                    {u"MailAccountPassword"_s, u"pw"_s},
                                    {u"TestMailSender"_s, u"me@example.org"_s},
                                    {u"TestMailRecipient"_s, u"you@example.org"_s},
                                    {u"CustomTestMailSubject"_s, u"Test"_s},
                                    {u"CustomTestMailBody"_s, u"Body"_s}}
                          << Record{};
    // Letter case aside, a stored type is that type: it saves as the menu spells it.
    QTest::newRow("SMTPS in lower case") << Record{{u"ConnectionType"_s, u"smtps (tls 1.2)"_s},
                                                   {u"Port"_s, u"465"_s},
                                                   {u"MailAccountUserName"_s, u"me"_s},
                                                   {u"MailAccountPassword"_s, u"pw"_s},
                                                   {u"TestMailSender"_s, u"me@example.org"_s},
                                                   {u"TestMailRecipient"_s, u"you@example.org"_s}}
                                         << Record{{u"ConnectionType"_s, u"SMTPS (TLS 1.2)"_s}};
    QTest::newRow("POST in lower case")
        << Record{{u"ConnectionType"_s, u"HTTP"_s},         {u"Port"_s, u"80"_s},
                  {u"Address"_s, u"http://example.org/"_s}, {u"HTTPRequestDataType"_s, u"post"_s},
                  {u"HTTPRequestData"_s, u"a=1"_s},         {u"RequiredHTTPStatusCode"_s, u"200"_s}}
        << Record{{u"HTTPRequestDataType"_s, u"POST"_s}};
    // Voice and URL are written with a comma in front even when they stand alone, so they are
    // stored as ",voice" and ",url", while sound and e-mail come first without one. Channel names
    // in upper case are recognised and saved in lower case.
    QTest::newRow("channels in upper case")
        << Record{{u"LocalNotifications"_s, u"VOICE"_s},
                  {u"RemoteNotifications"_s, u"URL"_s},
                  {u"RemoteNotificationURLAddress"_s, u"http://hook.example.org/x"_s},
                  {u"RemoteNotificationURLPort"_s, u"8080"_s}}
        << Record{{u"LocalNotifications"_s, u",voice"_s}, {u"RemoteNotifications"_s, u",url"_s}};
    QTest::newRow("voice only") << Record{{u"LocalNotifications"_s, u",voice"_s}} << Record{};
    QTest::newRow("sound and pop-up for 30 seconds")
        << Record{{u"LocalNotifications"_s, u"sound,popupwindow"_s},
                  {u"LocalNotificationPopUpWindowAutoClosePeriod"_s, u"30000"_s}}
        << Record{};
    QTest::newRow("e-mail and URL on 8443")
        << Record{{u"RemoteNotifications"_s, u"email,url"_s},
                  {u"RemoteNotificationEMailRecipients"_s, u"a@example.org,b@example.org"_s},
                  {u"RemoteNotificationEMailSubject"_s, u"Down"_s},
                  {u"RemoteNotificationEMailMessage"_s, u"It is down"_s},
                  {u"RemoteNotificationURLAddress"_s, u"https://hook.example.org/x"_s},
                  {u"RemoteNotificationURLPort"_s, u"8443"_s}}
        << Record{};
    // Seven days are parted by six bars; an empty part is a day that is not ticked.
    QTest::newRow("no day") << Record{{u"CheckWeekdays"_s, u"||||||"_s}} << Record{};
    // The start menu has only quarter hours, so 08:10 finds no row and the start stays at 00:00;
    // the stop 17:00 has a row and is kept.
    QTest::newRow("start off the quarter hours")
        << Record{{u"CheckWeekdays"_s, u"08:10-17:00||||||"_s}}
        << Record{{u"CheckWeekdays"_s, u"00:00-17:00||||||"_s}};
    QTest::newRow("maintenance window")
        << Record{{u"DailyMaintenance"_s, u"02:00-03:30"_s}} << Record{};
    // The mark in TRUE_DONEXT does not survive an edit: the resource loads as switched on and is
    // saved as plain TRUE.
    QTest::newRow("pending check-now mark")
        << Record{{u"StatusFlag"_s, u"TRUE_DONEXT"_s}} << Record{{u"StatusFlag"_s, u"TRUE"_s}};
    // 45000 milliseconds, 45 seconds, is not one of the twelve periods, so the form keeps its
    // start value of 10 minutes, 600000.
    QTest::newRow("period off the list")
        << Record{{u"CheckPeriod"_s, u"45000"_s}} << Record{{u"CheckPeriod"_s, u"600000"_s}};
    QTest::newRow("notes over lines") << Record{{u"NotesComments"_s, u"one\ntwo"_s}} << Record{};
}

void Test_resourceeditor::roundTrip()
{
    QFETCH(Record, row);
    QFETCH(Record, saved);
    WManageResource* editor = editEditor(row);
    QVERIFY(editor);
    QVERIFY(!editor->FlagUnsavedModifications);
    // The form has only been loaded, so a difference in the stored row comes from loading or
    // saving and not from input. The errors are checked before the flag, so that a failed save
    // reports its message and not just a missing flag.
    editor->BBSaveResource_Action();
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QVERIFY(editor->FlagRecordSaved);
    // The expected row is the loaded one with the columns of "saved" laid over it. compareSettings
    // then leaves out the check state and the dates.
    Record expected = storedResource(row);
    for (const auto& [column, value] : saved)
        for (auto& entry : expected)
            if (entry.first == column)
                entry.second = value;
    compareSettings(kTag, expected);
}

void Test_resourceeditor::editKeepsKeyAndDatesResetsCheckState()
{
    // The fixed clock is later than both dates in the row, so UpdateDate shows whether the save
    // wrote it.
    Clock::setFixedNow(QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30)));
    WManageResource* editor = editEditor();
    QVERIFY(editor);
    editor->TFLabel()->setText(u"Gateway"_s);
    editor->BBSaveResource()->click();
    QCOMPARE(tags(), QStringList{kTag});
    QCOMPARE(stored(kTag, u"Label"_s), u"Gateway"_s);
    QCOMPARE(stored(kTag, u"AdditionDate"_s), u"2025-01-02 03:04:05"_s);
    QCOMPARE(stored(kTag, u"UpdateDate"_s), u"2026-03-04 10:20:30"_s);
    // A save resets the running flag, the failure count and the date of the last check, but keeps
    // the last result, its message, its duration and the notified flag. storedResource gives the
    // three that are reset other values beforehand, so a reset that did not happen would show
    // here.
    QCOMPARE(stored(kTag, u"CheckRunningFlag"_s), u"FALSE"_s);
    QCOMPARE(stored(kTag, u"ConsecutiveFailedChecks"_s), QString());
    QCOMPARE(stored(kTag, u"LastCheckDate"_s), u"1977-09-01 12:30:00"_s);
    QCOMPARE(stored(kTag, u"LastCheckResult"_s), u"FALSE"_s);
    QCOMPARE(stored(kTag, u"LastCheckErrorMessage"_s), u"refused"_s);
    QCOMPARE(stored(kTag, u"LastCheckDuration"_s), u"42"_s);
    QCOMPARE(stored(kTag, u"FatalErrorNotifiedFlag"_s), u"TRUE"_s);
}

void Test_resourceeditor::cloneAddsARowAndLeavesTheSource()
{
    WManageResource* editor = editEditor({}, true);
    QVERIFY(editor);
    QCOMPARE(editor->TFLabel()->text(), u"Router"_s);
    // A clone will become a row of its own, so it shows none of the source's dates.
    QCOMPARE(editor->LResourceStatistics()->text(), QString());
    editor->TFLabel()->setText(u"Router 2"_s);
    editor->BBSaveResource()->click();
    const QStringList saved = tags();
    QCOMPARE(saved.size(), 2);
    QVERIFY(saved.contains(kTag));
    QCOMPARE(stored(kTag, u"Label"_s), u"Router"_s);
    // The source keeps even its check state, which saving an edit would have reset: TRUE is the
    // value from storedResource.
    QCOMPARE(stored(kTag, u"CheckRunningFlag"_s), u"TRUE"_s);
    // The key of the copy is not known in advance, so it is taken to be whichever of the two is
    // not kTag.
    const QString copy = saved[0] == kTag ? saved[1] : saved[0];
    QCOMPARE(stored(copy, u"Label"_s), u"Router 2"_s);
    QCOMPARE(stored(copy, u"AdditionDate"_s), stored(copy, u"UpdateDate"_s));
}

void Test_resourceeditor::longTextsOpenAtTheirBeginning()
{
    const QString label = u"Main web server of the branch office, second floor, rack 4 "_s
                          u"(behind the firewall, reached over the VPN)"_s;
    WManageResource* editor = editEditor({{u"Label"_s, label}});
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    QLineEdit* field = editor->TFLabel();
    // The test means something only if the text is wider than the field, so that is checked first.
    // The last check asks where the cursor is drawn: within the first quarter of the field, so the
    // view shows the beginning and is not scrolled to the end.
    QVERIFY(field->fontMetrics().horizontalAdvance(label) > field->width());
    QCOMPARE(field->text(), label);
    QCOMPARE(field->cursorPosition(), 0);
    QVERIFY(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() < field->width() / 4);
}

void Test_resourceeditor::dateLines_data()
{
    QTest::addColumn<QString>("updated");
    QTest::addColumn<int>("lines");
    // The same time in AdditionDate and UpdateDate means that there was no update, so one line is
    // shown. A different UpdateDate adds a second line.
    QTest::newRow("never updated") << u"2025-01-02 03:04:05"_s << 1;
    QTest::newRow("updated") << u"2025-02-03 04:05:06"_s << 2;
}

void Test_resourceeditor::dateLines()
{
    QFETCH(QString, updated);
    QFETCH(int, lines);
    WManageResource* editor = editEditor({{u"UpdateDate"_s, updated}});
    QVERIFY(editor);
    const QStringList shown = editor->LResourceStatistics()->text().split(u'\n');
    QCOMPARE(shown.size(), lines);
    const QString day = QLocale().toString(QDate(2025, 1, 2), QLocale::LongFormat);
    QVERIFY2(shown[0].startsWith(u"Creation date: "_s + day + u" "_s), qPrintable(shown[0]));
    // The short name of the time zone must not be shown. The second condition covers an empty
    // name, because contains() is true for an empty string.
    QVERIFY2(!shown[0].contains(QLocale().toString(QDateTime::currentDateTime(), u"t"_s)) ||
                 QLocale().toString(QDateTime::currentDateTime(), u"t"_s).isEmpty(),
             qPrintable(shown[0]));
    if (lines == 2)
        QVERIFY(shown[1].startsWith(u"Last update: "_s));
}

// ---- mended faults -------------------------------------------------------------------------

void Test_resourceeditor::saveJudgesEveryPage()
{
    // Port 110 is set beforehand so that page 1 stays in order when the type turns from ping to
    // POP3. What is missing then, the user name, is on page 3, which has not been shown, so Save
    // is still enabled.
    WManageResource* editor = editEditor({{u"Port"_s, u"110"_s}});
    QVERIFY(editor);
    setValue(editor, u"PMConnectionType"_s, u"POP3"_s);
    QVERIFY(editor->BBSaveResource()->isEnabled());
    // Save judges the pages itself before it writes: it finds the empty user name, shows page 3
    // (value 2) and leaves the stored row as it was.
    editor->BBSaveResource()->click();
    QCOMPARE(editor->PPResources()->value(), 2);
    QVERIFY(!editor->CSignTFMailAccountUserName()->isGreen());
    QVERIFY(!editor->BBSaveResource()->isEnabled());
    QVERIFY(!editor->FlagRecordSaved);
    QCOMPARE(stored(kTag, u"ConnectionType"_s), u"Ping (ICMP 8)"_s);
}

void Test_resourceeditor::refusedRowKeepsTheInput()
{
    // The trigger makes SQLite refuse each INSERT with this text, so the save fails in the
    // database after the form's own checks have passed. The text has to reach the error handler
    // exactly once.
    QVERIFY(m_store->app().DBResources.execute(
        u"CREATE TRIGGER refuse BEFORE INSERT ON Resources BEGIN "
        "SELECT RAISE(ABORT, 'no new resources'); END"_s));
    WManageResource* editor = newEditor();
    editor->TFLabel()->setText(u"Router"_s);
    editor->TFAddress()->setText(u"192.0.2.1"_s);
    walkAllPages(editor);
    QVERIFY(editor->BBSaveResource()->isEnabled());
    editor->BBSaveResource()->click();
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors[0].contains(u"no new resources"), qPrintable(m_errors[0]));
    // After a failed write the editor must neither close nor count as saved, or the input would be
    // lost.
    QVERIFY(editor->isVisible());
    QVERIFY(!editor->FlagRecordSaved);
    QCOMPARE(editor->TFLabel()->text(), u"Router"_s);
    QVERIFY(tags().isEmpty());
}

void Test_resourceeditor::vanishedRowOffersSaveAsNew_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("closed");
    // Answer 1 writes the form as a new row and closes the editor; answer 2 writes nothing and
    // keeps the editor open.
    QTest::newRow("save as new") << u"1"_s << 1 << true;
    QTest::newRow("cancel") << u"2"_s << 0 << false;
}

void Test_resourceeditor::vanishedRowOffersSaveAsNew()
{
    QFETCH(QString, answer);
    QFETCH(int, rows);
    QFETCH(bool, closed);
    WManageResource* editor = editEditor();
    QVERIFY(editor);
    editor->TFLabel()->setText(u"Kept"_s);
    // The row goes away while the editor is open, so the save finds nothing to update and has to
    // ask.
    QVERIFY(m_store->app().DBResources.execute(u"DELETE FROM Resources"_s));
    QString headline;
    whenShown<WGenericTwoButtonDialogue>([&](QWidget* window) {
        headline = labelText(window, u"LHeadline"_s);
        click(window, u"BBAction"_s + answer);
    });
    QPointer<WManageResource> watched(editor);
    editor->BBSaveResource()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(headline, EditorTexts::SayResourceVanishedHeadline());
    QCOMPARE(tags().size(), rows);
    if (rows)
        QCOMPARE(stored(tags()[0], u"Label"_s), u"Kept"_s);
    QCOMPARE(watched.isNull(), closed);
}

void Test_resourceeditor::reuseAsksBeforeLosingInput_data()
{
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("label");
    // The label tells which content is left: "Router" comes from the stored row and "typed" from
    // the form.
    QTest::newRow("untouched editor is refilled") << false << QString() << u"Router"_s;
    QTest::newRow("discard and refill") << true << u"1"_s << u"Router"_s;
    QTest::newRow("go back to the input") << true << u"2"_s << u"typed"_s;
}

void Test_resourceeditor::reuseAsksBeforeLosingInput()
{
    QFETCH(bool, changed);
    QFETCH(QString, answer);
    QFETCH(QString, label);
    QVERIFY(m_store->addResource(kTag, storedResource({})));
    WManageResource* editor = newEditor();
    if (changed)
        editor->TFLabel()->setText(u"typed"_s);
    bool asked = false;
    whenShown<WGenericTwoButtonDialogue>([&](QWidget* window) {
        asked = true;
        click(window, u"BBAction"_s + answer);
    });
    // The open editor is used again for the stored row, so there is one editor in each case. If it
    // holds changes it asks first: answer 1 drops them and loads the row as an edit, WindowType 2;
    // answer 2 leaves the new form as it was, with WindowType 1.
    WindowAccess::sharedResourceEditor(kTag);
    QCOMPARE(asked, !answer.isEmpty());
    QCOMPARE(editors(), QList<WManageResource*>{editor});
    QCOMPARE(editor->TFLabel()->text(), label);
    QCOMPARE(editor->WindowType, label == u"typed" ? 1 : 2);
}

void Test_resourceeditor::vanishedRowOpensNoEditor()
{
    // No row has been stored here. Both ways of opening must leave no editor on screen, and each
    // logs one line with the key, which makes two.
    WindowAccess::newResourceEditor(kTag, false);
    WindowAccess::sharedResourceEditor(kTag);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(editors().isEmpty());
    const QStringList log = m_store->workspace().logLines();
    QCOMPARE(log.filter(kTag).size(), 2);
    QVERIFY(log.filter(kTag).first().contains(u"Warning"));
}

void Test_resourceeditor::getPostSwitchCountsAsChange()
{
    WManageResource* editor = editEditor();
    QVERIFY(editor);
    // The loaded row has GET, so choosing POST is a real change. Without the flag, closing the
    // editor would drop the choice without asking.
    editor->RBPostHTTPRequestData()->setChecked(true);
    QVERIFY(editor->FlagUnsavedModifications);
}

// ---- helpers -------------------------------------------------------------------------------

void Test_resourceeditor::magicCharacters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("plain");
    // Single marks, low and reversed ones included, become the plain apostrophe, and double ones
    // the plain quote. One character replaces one, so the length of the text stays the same.
    QTest::newRow("four marks") << u"\u2018a\u2019 \u201Cb\u201D"_s << u"'a' \"b\""_s;
    QTest::newRow("low and reversed marks") << u"\u201A\u201B\u201E\u201F"_s << u"''\"\""_s;
    QTest::newRow("nothing to do") << u"plain"_s << u"plain"_s;
    QTest::newRow("empty") << QString() << QString();
}

void Test_resourceeditor::magicCharacters()
{
    QFETCH(QString, typed);
    QFETCH(QString, plain);
    // The function is tried by itself first, and then through a one-line field and a text area,
    // which clean their text when it is set.
    QCOMPARE(WManageResource::RemoveMagicCharacters(typed), plain);
    WManageResource editor;
    editor.TFHTTPSearchResponseData()->setEnabled(true);
    editor.TFHTTPSearchResponseData()->setText(typed);
    QCOMPARE(editor.TFHTTPSearchResponseData()->text(), plain);
    editor.TATCPRequestData()->setPlainText(typed);
    QCOMPARE(editor.TATCPRequestData()->toPlainText(), plain);
}

void Test_resourceeditor::undoNeverBringsBackAQuote_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("search field") << u"TFHTTPSearchResponseData"_s;
    QTest::newRow("request headers") << u"TAHTTPRequestHeader"_s;
    QTest::newRow("request data area") << u"TAHTTPRequestData"_s;
}

// Ctrl+Z takes back a typed quote together with its clean-up: the field never shows the
// typographic quote again, the typing before it stays undoable, and a redo brings back the
// plain quote.
void Test_resourceeditor::undoNeverBringsBackAQuote()
{
    QFETCH(QString, field);
    WManageResource* editor = newEditor();
    QVERIFY(QTest::qWaitForWindowActive(editor));
    // The HTTP type enables the fields of page 3, and two steps forward show that page; a control
    // that is hidden or disabled could not take the keyboard.
    editor->PMConnectionType()->setCurrentText(u"HTTP"_s);
    editor->BBGoForward()->click();
    editor->BBGoForward()->click();
    auto* control = editor->findChild<QWidget*>(field);
    QVERIFY(control && control->isEnabled());
    control->setFocus();
    // QLineEdit and QTextEdit read their text through different methods, and the test runs with
    // both kinds.
    const auto text = [control] {
        if (auto* line = qobject_cast<QLineEdit*>(control))
            return line->text();
        return qobject_cast<QTextEdit*>(control)->toPlainText();
    };
    // The field starts empty, with nothing to undo.
    setValue(editor, field, QString());
    // A slip mended with Backspace ends the first run of typing in either kind of field.
    QTest::keyClicks(control, u"abc"_s);
    QTest::keyClick(control, Qt::Key_Backspace);
    // A typographic quote, as a keyboard layout types it.
    QTest::sendKeyEvent(QTest::Click, control, Qt::Key_unknown, u"\u201C"_s, Qt::NoModifier);
    QCOMPARE(text(), u"ab\""_s);

    // The quote goes with its clean-up; the typing before comes back step by step.
    QStringList undone;
    // Three steps are undone: the quote together with its clean-up, the Backspace, and the run
    // "abc". The typographic quote must not turn up among them as a step of its own.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(control, Qt::Key_Z, Qt::ControlModifier);
        undone.append(text());
    }
    QCOMPARE(undone, (QStringList{u"ab"_s, u"abc"_s, QString()}));
    QStringList redone;
    for (int i = 0; i < 3; ++i) {
        // Redo takes the same steps forward. The last one gives the plain quote, and form() must
        // read that same text.
        QTest::keyClick(control, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        redone.append(text());
    }
    QCOMPARE(redone, (QStringList{u"abc"_s, u"ab"_s, u"ab\""_s}));
    QCOMPARE(editor->form().texts.value(field), u"ab\""_s);
    // Typed anew, a quote is cleaned again.
    QTest::sendKeyEvent(QTest::Click, control, Qt::Key_unknown, u"\u201D"_s, Qt::NoModifier);
    QCOMPARE(text(), u"ab\"\""_s);
}

void Test_resourceeditor::visibleLineEndings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("marked");
    // The mark goes before the line end, and \r\n counts as one line end with one mark, not two.
    QTest::newRow("three kinds") << u"a\nb\r\nc\rd"_s << u"a\u00B6\nb\u00B6\r\nc\u00B6\rd"_s;
    QTest::newRow("empty") << QString() << QString();
}

void Test_resourceeditor::visibleLineEndings()
{
    QFETCH(QString, text);
    QFETCH(QString, marked);
    // Mode 1 adds the marks, mode 0 takes them out and must give the first text back, and mode 2
    // returns the text as it is.
    QCOMPARE(WManageResource::ToggleVisibleLineEndings(1, text), marked);
    QCOMPARE(WManageResource::ToggleVisibleLineEndings(0, marked), text);
    QCOMPARE(WManageResource::ToggleVisibleLineEndings(2, marked), marked);
}

VLM_TEST_MAIN_SHARDED(Test_resourceeditor)
#include "tst_resourceeditor.moc"
