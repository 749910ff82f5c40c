// The main form offscreen, driven by QTest clicks and keys over the fake
// library: Esc and the notification-area icon, the buttons, the watcher tick.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

#include "ana_form.h"
#include "bridge_fakes.h"
#include "log_view.h"
#include "qt_environment.h"
#include "sample_receipt.h"

using Lines = std::vector<std::string>;

namespace vrktest {
namespace {

using vrkapp::TAnaForm;

// Each test gets its own temporary folder, fake fiscal library and fake clock. The form reads
// `tray` through the lambda built in Open each time it asks, so a test that sets `tray` before
// Open decides whether the form sees a notification area.
class WindowTest : public ::testing::Test {
protected:
    TempFolder folder;
    FakeFiscalLibrary library;
    FakeClock clock;
    bool tray = false;
    // Held by pointer so that a test can build the form itself without Open, as the test that
    // checks the starting state does.
    std::unique_ptr<TAnaForm> form;

    // Builds the form from the fixture's fakes with a draw that always returns 42, which names the
    // sample file vrk/42.ini. It then shows the window and waits until it is exposed and active,
    // so that key clicks such as Esc reach it.
    void Open()
    {
        form = std::make_unique<TAnaForm>(vrkapp::FormEnvironment{
            library, clock, folder.path(), kTurkish, [this] { return tray; }, [] { return 42; }});
        Control<QTimer>("tmrOto")->stop();  // the tests tick by hand
        form->show();
        // A failed ASSERT in a helper returns only from Open; the calling test goes on and fails
        // at its later checks.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Finds a child by type and object name. A miss records a non-fatal failure that carries the
    // name and returns null.
    template <typename T>
    T* Control(const char* name)
    {
        T* control = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    void Click(const char* button) { QTest::mouseClick(Control<QPushButton>(button), Qt::LeftButton); }
    QStringList Log() { return Control<vrkapp::LogView>("mDurum")->Lines(); }
    // True only when all seven register buttons are enabled. It is called from inside fake library
    // calls as well as after a tick.
    bool RegisterButtonsEnabled()
    {
        for (const char* name : {"btnBaglan", "btnSatisBasla", "btnKalemleriEkle", "Button3", "btnNakitOdemeEkle",
                                 "btnKrediKartiOdemeEkle", "btnFisIptal"})
            if (!Control<QPushButton>(name)->isEnabled())
                return false;
        return true;
    }
    // Emits the icon's activated signal directly with a Trigger reason, because a QSystemTrayIcon
    // is not a widget that QTest can click.
    void ClickTray() { emit Control<QSystemTrayIcon>("TrayIcon")->activated(QSystemTrayIcon::Trigger); }
};

TEST_F(WindowTest, ControlsCarryTheirNamesAndCaptions)
{
    // Written before Open so the form reads these values when it is built; they replace the
    // defaults that the starting-state test checks, QR0000124707 and /dev/ttyUSB0.
    WriteText(folder.path() + "Ayar.ini", "[Device]\neQRKodu=QR0000999999\ncbPort=/dev/ttyS3\n");
    Open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Vrk-Lura Connection vs.1.02.02"));
    const struct {
        const char* name;
        const char* caption;
    } buttons[] = {
        {"btnBaglan", "Bağlan"}, {"btnSatisBasla", "Satış Başlat"}, {"btnKalemleriEkle", "Kalemleri Ekle"},
        {"Button3", "İskonto Ekle"}, {"btnNakitOdemeEkle", "Nakit Ödeme Ekle"},
        {"btnKrediKartiOdemeEkle", "Kredi Kartı Ödeme Ekle"}, {"btnFisIptal", "Son Fiş İptal"},
        {"Button1", "Random Satış Dosyası Oluştur"}, {"Button2", "GİZLE (ESC)"}, {"Button7", "ÇIKIŞ"},
    };
    for (const auto& b : buttons)
        EXPECT_EQ(Control<QPushButton>(b.name)->text(), QString::fromUtf8(b.caption)) << b.name;
    EXPECT_EQ(Control<QCheckBox>("cbxOtomatikFis")->text(), QStringLiteral("Otomatik Fiş Servisi"));
    EXPECT_TRUE(Control<QCheckBox>("cbxOtomatikFis")->isChecked());
    EXPECT_EQ(Control<QLineEdit>("eQRKodu")->text(), QStringLiteral("QR0000999999"));
    EXPECT_EQ(Control<QComboBox>("cbPort")->currentText(), QStringLiteral("/dev/ttyS3"));
    EXPECT_TRUE(Control<QComboBox>("cbPort")->isEditable());
    EXPECT_EQ(Control<QAction>("actGizle")->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(Control<QAction>("Kapat1")->text(), QStringLiteral("Kapat"));
    EXPECT_EQ(Control<QTimer>("tmrOto")->interval(), 1000);
    EXPECT_TRUE(Control<vrkapp::LogView>("mDurum")->isReadOnly());
}

// Without Open the timer is not stopped and the window is not shown. No Ayar.ini exists in the
// fresh folder, so the defaults apply.
TEST_F(WindowTest, StartsMaximisedWithTheTimerRunningAndDefaults)
{
    form = std::make_unique<TAnaForm>(
        vrkapp::FormEnvironment{library, clock, folder.path(), kTurkish, [] { return false; }, [] { return 1; }});
    EXPECT_TRUE(Control<QTimer>("tmrOto")->isActive());
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(Control<QLineEdit>("eQRKodu")->text(), QStringLiteral("QR0000124707"));
    EXPECT_EQ(Control<QComboBox>("cbPort")->currentText(), QStringLiteral("/dev/ttyUSB0"));
}

// With `tray` false, Esc pressed in a focused line edit still reaches the form's Esc action. That
// action minimises the window instead of hiding it.
TEST_F(WindowTest, EscMinimisesWithoutANotificationAreaAndTheIconClickRestores)
{
    Open();
    Control<QLineEdit>("eQRKodu")->setFocus();
    QTest::keyClick(Control<QLineEdit>("eQRKodu"), Qt::Key_Escape);
    EXPECT_TRUE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());  // never lost

    ClickTray();
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());
    // Restoring returns the window to its maximised state, not to a normal size.
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
}

// With a notification area present, Esc hides the window completely and the icon click shows it
// again.
TEST_F(WindowTest, EscHidesIntoTheNotificationAreaAndTheIconClickRestores)
{
    tray = true;
    Open();
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(form->isHidden());

    ClickTray();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);

    Click("Button2");  // the button of the same action
    EXPECT_TRUE(form->isHidden());
}

TEST_F(WindowTest, MinimisingHidesIntoTheNotificationArea)
{
    tray = true;
    Open();
    // The hide follows the state change later, so qWaitFor keeps processing events until the
    // window is hidden or the wait times out.
    form->showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->isHidden(); }));
}

// With `tray` false, the first manual tick minimises the window. After the icon restores it, a
// second tick must leave it as it is.
TEST_F(WindowTest, FirstTickPutsTheWindowAway)
{
    Open();
    Control<QCheckBox>("cbxOtomatikFis")->setChecked(false);
    form->tmrOtoTimer();
    EXPECT_TRUE(form->isMinimized());
    ClickTray();
    form->tmrOtoTimer();
    EXPECT_FALSE(form->isMinimized());  // only the first tick does it
}

// The sale's items add up to 62. The spin box shows that value with a comma separator because the
// test main sets a Turkish default locale.
TEST_F(WindowTest, KalemleriEkleSetsTheSubtotal)
{
    Open();
    Click("btnSatisBasla");
    Click("btnKalemleriEkle");
    auto* subtotal = Control<QDoubleSpinBox>("ceAraToplam");
    EXPECT_DOUBLE_EQ(subtotal->value(), 62.0);
    EXPECT_EQ(subtotal->text(), QStringLiteral("62,00"));
    EXPECT_EQ(Log().last(), QStringLiteral("*Kalem Eklendi -> ÜZÜM SİRKESİ | 1 | 9"));

    Click("btnNakitOdemeEkle");
    // Cash payment sends the whole subtotal, 62, with the default serial number, and then the
    // subtotal returns to zero.
    EXPECT_EQ(library.calls.back(), "payment_item(QR0000124707, Nakit, 1, 62, 0, 4097)");
    EXPECT_DOUBLE_EQ(subtotal->value(), 0.0);
}

// The discount comes from ceIskontoTutar: 62 − 2.5 gives the 59,50 that is shown.
TEST_F(WindowTest, DiscountButtonTakesItsAmountEdit)
{
    Open();
    Click("btnSatisBasla");
    Click("btnKalemleriEkle");
    Control<QDoubleSpinBox>("ceIskontoTutar")->setValue(2.5);
    Click("Button3");
    EXPECT_EQ(library.calls.back(), "receipt_adjustment_by_section(QR0000124707, Indirim, 2, 2, 2.5, 0, 4097)");
    EXPECT_EQ(Control<QDoubleSpinBox>("ceAraToplam")->text(), QStringLiteral("59,50"));
}

// A sample receipt 7.ini is last modified one minute before the fake clock's time. The onCall hook
// records the button state at each library call during the tick. Every sample being false shows
// that the buttons stay disabled for the whole sale; afterwards they are enabled again and the
// file sits in vrk/onay/.
TEST_F(WindowTest, RegisterButtonsAreDisabledWhileTheWatcherIsInAReceipt)
{
    Open();
    std::filesystem::create_directories(folder.path() + "vrk");
    const std::string file = folder.path() + "vrk/7.ini";
    WriteText(file, vrk::SampleReceiptText(7, "QR0000124707", "/dev/ttyUSB0", kTurkish));
    SetModified(file, clock.UnixSeconds() - 60);
    std::vector<bool> enabledDuringSale;
    library.onCall = [&](const std::string&) { enabledDuringSale.push_back(RegisterButtonsEnabled()); };

    form->tmrOtoTimer();

    ASSERT_FALSE(enabledDuringSale.empty());
    EXPECT_EQ(std::count(enabledDuringSale.begin(), enabledDuringSale.end(), true), 0);
    EXPECT_TRUE(RegisterButtonsEnabled());
    EXPECT_EQ(FilesIn(folder.path() + "vrk/onay/"), Lines{"7.ini"});
    EXPECT_TRUE(Control<QTimer>("tmrOto")->isActive());
    EXPECT_EQ(Control<QLineEdit>("eQRKodu")->text(), QStringLiteral("QR0000124707"));
    // The tooltip ends with the last sale's total, 114,00, written in the Turkish number format.
    EXPECT_EQ(Control<QSystemTrayIcon>("TrayIcon")->toolTip(),
              QStringLiteral("Vrk-Lura Connection vs.1.02.02(Son İşlem : 114,00"));
}

// A library exception inside a tick must not escape it. The message is logged after the "!
// Beklenmeyen hata : " prefix, the timer runs again and the buttons are enabled again.
TEST_F(WindowTest, ExceptionInATickIsLoggedAndTheTimerRearmed)
{
    Open();
    library.onCall = [](const std::string& call) {
        // rfind at position 0 matches only a prefix, so the hook throws for any start_service call
        // whatever its arguments.
        if (call.rfind("start_service", 0) == 0)
            throw std::runtime_error("kütüphane çöktü");
    };
    form->tmrOtoTimer();
    EXPECT_EQ(Log().last(), QStringLiteral("! Beklenmeyen hata : kütüphane çöktü"));
    EXPECT_TRUE(Control<QTimer>("tmrOto")->isActive());
    EXPECT_TRUE(RegisterButtonsEnabled());
}

// Outside a tick the check box starts and stops the timer directly. Inside a tick the timer stays
// off even after the box is clicked off and on again, and it runs again once the tick ends.
TEST_F(WindowTest, CheckBoxSwitchesTheTimerButNotInsideATick)
{
    Open();
    auto* box = Control<QCheckBox>("cbxOtomatikFis");
    auto* timer = Control<QTimer>("tmrOto");
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(timer->isActive());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(timer->isActive());

    bool activeInside = true;
    library.onCall = [&](const std::string& call) {
        if (call == "start_service()") {
            box->click();  // off and on again while the tick runs
            box->click();
            activeInside = timer->isActive();
        }
    };
    form->tmrOtoTimer();
    EXPECT_FALSE(activeInside);
    EXPECT_TRUE(timer->isActive());
}

// The trigger is queued with singleShot so it runs inside exec. exec only returns because Kapat
// ends the loop, and aboutToQuit must fire exactly once.
TEST_F(WindowTest, KapatStopsTheTimerAndEndsTheProgram)
{
    Open();
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    QTimer::singleShot(0, [&] { Control<QAction>("Kapat1")->trigger(); });
    qApp->exec();  // returns because Kapat ended the event loop
    EXPECT_FALSE(Control<QTimer>("tmrOto")->isActive());
    EXPECT_EQ(quitting.count(), 1);
}

// The sample takes the default serial number and port and writes amounts with a comma. Because the
// draw is fixed, a second click aims at the same name; the existing file is kept byte for byte and
// the failure is logged with the folder path.
TEST_F(WindowTest, SampleButtonWritesAFileAndNeverOverwritesOne)
{
    Open();
    Click("Button1");
    const std::string sample = folder.path() + "vrk/42.ini";
    const std::string text = ReadText(sample);
    EXPECT_NE(text.find("SeriNo=QR0000124707\nPort=/dev/ttyUSB0\n"), std::string::npos);
    EXPECT_NE(text.find("Miktar=1,75"), std::string::npos);

    Click("Button1");  // every draw gives 42 again
    EXPECT_EQ(ReadText(sample), text);
    EXPECT_EQ(Log().last(), QString::fromStdString("! Örnek satış dosyası yazılamadı : " + folder.path() + "vrk/"));
}

// quit is requested before Pause starts. Pause must still last the full 50 ms while the event loop
// is ending.
TEST(QtClock, WaitsKeepTheirLengthWhileTheProgramEnds)
{
    // A card payment under way when the window is closed still gets its waits.
    vrkapp::QtClock clock;
    qint64 waited = 0;
    QTimer::singleShot(0, [&] {
        QCoreApplication::quit();
        QElapsedTimer t;
        t.start();
        clock.Pause(std::chrono::milliseconds(50));
        waited = t.elapsed();
    });
    qApp->exec();
    EXPECT_GE(waited, 50);
}

TEST(LogView, AppendsReplacesAndWidensItsGutter)
{
    vrkapp::LogView view;
    view.ReplaceLastLine(QStringLiteral("first"));  // on an empty log: appended
    view.AppendLine(QString());
    view.AppendLine(QStringLiteral("Kontrol ediliyor...(0)"));
    view.ReplaceLastLine(QStringLiteral("Kontrol ediliyor...(1)"));
    EXPECT_EQ(view.Lines(), (QStringList{"first", "", "Kontrol ediliyor...(1)"}));
    // Measured while the log holds three lines. After 1000 more appends the count has four digits,
    // so the gutter must be wider.
    const int threeDigits = view.GutterWidth();
    for (int i = 0; i < 1000; ++i)
        view.AppendLine(QStringLiteral("x"));
    EXPECT_EQ(view.LineCount(), 1003);
    EXPECT_GT(view.GutterWidth(), threeDigits);
    // characterCount includes the document's final paragraph separator, so count − 1 is the end
    // position where the cursor must sit.
    EXPECT_EQ(view.textCursor().position(), view.document()->characterCount() - 1);  // follows the newest line
}

}  // namespace
}  // namespace vrktest
