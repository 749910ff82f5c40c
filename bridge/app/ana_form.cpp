// The main form's behaviour: creation, the watcher tick, the buttons, the
// hide/show toggle with the notification-area icon, the status log.
#include "ana_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <exception>

#include "log_view.h"
#include "messages.h"
#include "receipt_watcher.h"
#include "register_operations.h"
#include "sample_receipt.h"
#include "settings.h"

namespace vrkapp {
namespace {

// Builds the QString from the view's pointer and its explicit size, so the text need not end in a
// null character.
QString Q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TAnaForm::TAnaForm(FormEnvironment environment, QWidget* parent)
    : QWidget(parent), env_(std::move(environment)), log_(*this)
{
    // The control pointers stay null until CreateControls sets them, and FormCreate writes to
    // eQRKodu, cbPort, TrayIcon and tmrOto, so this order is required.
    CreateControls();
    FormCreate();
}

TAnaForm::~TAnaForm() = default;

void TAnaForm::FormCreate()
{
    IlkAcilis = true;
    setWindowTitle(Q(vrk::msg::kApplicationTitle));
    setWindowState(Qt::WindowMaximized);
    // programFolder ends with '/', so the file name is appended directly. The settings object must
    // exist before ops_, which holds a reference to it.
    vrkAyarIni = std::make_unique<vrk::Settings>(env_.programFolder + std::string(vrk::kSettingsFileName));
    namespace ayar = vrk::ayar;
    // Terminal and port come from the settings' device section; the given defaults apply when a
    // key is absent.
    eQRKodu->setText(Q(vrkAyarIni->vrkAyarGetir(ayar::kTerminalKey, ayar::kDefaultTerminal, ayar::kDevice)));
    cbPort->setCurrentText(Q(vrkAyarIni->vrkAyarGetir(ayar::kPortKey, ayar::kDefaultPort, ayar::kDevice)));
    ops_ = std::make_unique<vrk::RegisterOperations>(env_.library, *this, log_, env_.clock, *vrkAyarIni, env_.numbers);
    // watcher_ is built on *ops_, so ops_ has to come first.
    watcher_ = std::make_unique<vrk::ReceiptWatcher>(*ops_, *this, env_.clock, env_.programFolder, env_.numbers);
    TrayIcon->setToolTip(Q(vrk::msg::kApplicationTitle));
    if (TrayAvailable())
        TrayIcon->show();
    // Starts with the timer's existing interval; the first tick handles the first-opening hide.
    tmrOto->start();
}

std::string TAnaForm::TerminalText() const
{
    return eQRKodu->text().toStdString();
}

std::string TAnaForm::PortText() const
{
    return cbPort->currentText().toStdString();
}

void TAnaForm::SetTerminalText(std::string_view text)
{
    eQRKodu->setText(Q(text));
}

void TAnaForm::SetPortText(std::string_view text)
{
    cbPort->setCurrentText(Q(text));
}

void TAnaForm::ShowSubtotal(vrk::Amount balance)
{
    ceAraToplam->setValue(balance.ToDouble());
}

void TAnaForm::SetTrayHint(std::string_view hint)
{
    TrayIcon->setToolTip(Q(hint));
}

void TAnaForm::ShowNotice(std::string_view text)
{
    TrayIcon->showMessage(Q(vrk::msg::kApplicationTitle), Q(text));
}

void TAnaForm::AppendLine(const std::string& line)
{
    mDurum->AppendLine(Q(line));
    // Events run after every log line, so clicks can arrive during a register operation;
    // RunOnRegister guards against that.
    env_.clock.ProcessEvents();
}

void TAnaForm::ReplaceLastLine(const std::string& line)
{
    mDurum->ReplaceLastLine(Q(line));
    env_.clock.ProcessEvents();
}

void TAnaForm::vrkDurumBilgisi(std::string_view message, vrk::LogLine where)
{
    log_.vrkDurumBilgisi(message, where);
}

bool TAnaForm::TrayAvailable() const
{
    // An injected check (for example in tests) takes precedence; an empty function falls back to
    // asking Qt.
    return env_.trayAvailable ? env_.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

void TAnaForm::SetRegisterButtonsEnabled(bool enabled)
{
    for (QPushButton* b : {btnBaglan, btnSatisBasla, btnKalemleriEkle, Button3, btnNakitOdemeEkle,
                           btnKrediKartiOdemeEkle, btnFisIptal})
        b->setEnabled(enabled);
}

void TAnaForm::RunOnRegister(const std::function<void()>& operation)
{
    // While an operation waits, the window keeps running: no second register
    // operation may start inside it.
    if (busy_++ == 0)
        SetRegisterButtonsEnabled(false);
    // The guard runs on every exit, including an exception that is not a std::exception and
    // escapes the catch.
    const auto release = qScopeGuard([this] {
        if (--busy_ == 0)
            SetRegisterButtonsEnabled(true);
    });
    try {
        operation();
    } catch (const std::exception& e) {
        vrkDurumBilgisi(std::string(vrk::msg::kUnexpectedError) + e.what());
    }
}

void TAnaForm::tmrOtoTimer()
{
    // Only the first tick can hide the window, and only if it is still shown and not minimized.
    if (IlkAcilis && isVisible() && !isMinimized())
        TrayIconBalloonClick();  // into the notification area one second after start
    IlkAcilis = false;
    // Stopped during the pass so it cannot fire again while Pass processes events.
    tmrOto->stop();
    inTick_ = true;
    // Rearms with the watcher's own next interval, and only if the box is still checked when the
    // tick ends. Unchecking it during the tick leaves the timer stopped.
    const auto rearm = qScopeGuard([this] {
        inTick_ = false;
        if (cbxOtomatikFis->isChecked())
            tmrOto->start(watcher_->NextTick());
    });
    if (cbxOtomatikFis->isChecked())
        RunOnRegister([this] { watcher_->Pass(); });
}

void TAnaForm::btnBaglanClick()
{
    RunOnRegister([this] { ops_->vrkBaglan(); });
}

void TAnaForm::btnSatisBaslaClick()
{
    RunOnRegister([this] { ops_->vrkSatisBaslat(); });
}

void TAnaForm::btnKalemleriEkleClick()
{
    RunOnRegister([this] { ops_->KalemleriEkle(); });
}

void TAnaForm::Button3Click()
{
    RunOnRegister([this] { ops_->vrkAltIskontoEkle(vrk::Amount::FromDouble(ceIskontoTutar->value())); });
}

void TAnaForm::btnNakitOdemeEkleClick()
{
    // Cash and card payments both take the subtotal spin box's current value as the amount.
    RunOnRegister([this] { ops_->vrkOdeme(vrk::msg::kCash, ceAraToplam->value()); });
}

void TAnaForm::btnKrediKartiOdemeEkleClick()
{
    RunOnRegister([this] { ops_->vrkOdeme(vrk::msg::kCard, ceAraToplam->value()); });
}

void TAnaForm::btnFisIptalClick()
{
    RunOnRegister([this] { ops_->vrkFisIptal(); });
}

void TAnaForm::Button1Click()
{
    const std::string folder = env_.programFolder + std::string(vrk::kReceiptFolder);
    // The sample file is written outside RunOnRegister, so it also works while a register
    // operation is running. A failure is logged together with the folder path.
    if (!vrk::WriteSampleReceipt(folder, TerminalText(), PortText(), env_.numbers, env_.drawNumber))
        vrkDurumBilgisi(std::string(vrk::msg::kSampleNotWritten) + folder);
}

void TAnaForm::cbxOtomatikFisClick()
{
    // A running tick sets the timer from the check box when it ends.
    if (inTick_)
        return;
    // Outside a tick, checking the box starts the timer at the fixed kTick, not at NextTick.
    if (cbxOtomatikFis->isChecked())
        tmrOto->start(vrk::ReceiptWatcher::kTick);
    else
        tmrOto->stop();
}

void TAnaForm::Button7Click()
{
    close();
}

void TAnaForm::Kapat1Click()
{
    // Stops the timer before quitting, so no tick starts during shutdown.
    tmrOto->stop();
    QCoreApplication::quit();
}

void TAnaForm::TrayIconClick(QSystemTrayIcon::ActivationReason reason)
{
    // Only a single click (Trigger) toggles; other activation reasons are ignored.
    if (reason == QSystemTrayIcon::Trigger)
        TrayIconBalloonClick();
}

void TAnaForm::actGizleExecute()
{
    TrayIconBalloonClick();
}

void TAnaForm::TrayIconBalloonClick()
{
    // A window that is shown and not minimized is put away; any other state is brought back
    // maximized.
    if (isVisible() && !isMinimized()) {
        // Without a notification area a hidden window could not be brought back.
        if (TrayAvailable()) {
            hide();
            ShowBalloon();
        } else {
            showMinimized();
        }
        return;
    }
    show();
    mDurum->setFocus();
    MakeWindowActive();
    showMaximized();
}

void TAnaForm::MakeWindowActive()
{
    // Clears only the minimized bit and keeps the other window-state flags.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void TAnaForm::ShowBalloon()
{
    TrayIcon->showMessage(QString(), Q(vrk::msg::kApplicationTitle) + QStringLiteral("\n") + Q(vrk::msg::kInBackground));
}

void TAnaForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || !TrayAvailable())
        return;
    // Minimising hides into the notification area, once the state change is done.
    QTimer::singleShot(0, this, [this] {
        if (isMinimized() && isVisible()) {
            hide();
            ShowBalloon();
        }
    });
}

}  // namespace vrkapp
