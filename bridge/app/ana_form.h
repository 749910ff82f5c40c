// The main form TAnaForm of VrkLura: every control (each under its name as
// objectName), the status log, the notification-area icon and the one-second
// watcher timer. It only forwards clicks to the core and shows its state.
#pragma once

#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "bridge_view.h"
#include "fiscal_library.h"
#include "numbers.h"
#include "status_log.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace vrk {
class BridgeClock;
class ReceiptWatcher;
class RegisterOperations;
class Settings;
}  // namespace vrk

namespace vrkapp {

class LogView;

struct FormEnvironment {
    vrk::FiscalLibrary& library;
    vrk::BridgeClock& clock;
    std::string programFolder;  // ends with '/': Ayar.ini and vrk/ live here
    vrk::NumberFormat numbers;
    std::function<bool()> trayAvailable;  // empty: ask the desktop
    std::function<int()> drawNumber;      // the sample file's number, 0 to 9998
};

class TAnaForm : public QWidget, public vrk::BridgeView, private vrk::StatusLogSink {
    Q_OBJECT

public:
    explicit TAnaForm(FormEnvironment environment, QWidget* parent = nullptr);
    ~TAnaForm() override;

    // What the core reads and shows.
    std::string TerminalText() const override;
    std::string PortText() const override;
    void SetTerminalText(std::string_view text) override;
    void SetPortText(std::string_view text) override;
    void ShowSubtotal(vrk::Amount balance) override;
    void SetTrayHint(std::string_view hint) override;
    void ShowNotice(std::string_view text) override;

    void vrkDurumBilgisi(std::string_view message, vrk::LogLine where = vrk::LogLine::Append);
    bool TrayAvailable() const;

public slots:
    void tmrOtoTimer();
    void btnBaglanClick();
    void btnSatisBaslaClick();
    void btnKalemleriEkleClick();
    void Button3Click();
    void btnNakitOdemeEkleClick();
    void btnKrediKartiOdemeEkleClick();
    void btnFisIptalClick();
    void Button1Click();
    void cbxOtomatikFisClick();
    void Button7Click();
    void Kapat1Click();
    void TrayIconClick(QSystemTrayIcon::ActivationReason reason);
    void TrayIconBalloonClick();
    void actGizleExecute();

protected:
    void changeEvent(QEvent* event) override;

private:
    void AppendLine(const std::string& line) override;
    void ReplaceLastLine(const std::string& line) override;

    void CreateControls();
    void FormCreate();
    void MakeWindowActive();
    void ShowBalloon();
    // Runs a register operation with the register buttons disabled; an
    // exception is written to the log.
    void RunOnRegister(const std::function<void()>& operation);
    void SetRegisterButtonsEnabled(bool enabled);

    FormEnvironment env_;
    std::unique_ptr<vrk::Settings> vrkAyarIni;
    vrk::StatusLog log_;
    std::unique_ptr<vrk::RegisterOperations> ops_;
    std::unique_ptr<vrk::ReceiptWatcher> watcher_;
    bool IlkAcilis = true;
    bool inTick_ = false;
    int busy_ = 0;

    LogView* mDurum = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* eQRKodu = nullptr;
    QComboBox* cbPort = nullptr;
    QPushButton* btnBaglan = nullptr;
    QPushButton* btnSatisBasla = nullptr;
    QPushButton* btnKalemleriEkle = nullptr;
    QDoubleSpinBox* ceAraToplam = nullptr;
    QDoubleSpinBox* ceIskontoTutar = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* btnNakitOdemeEkle = nullptr;
    QPushButton* btnKrediKartiOdemeEkle = nullptr;
    QPushButton* btnFisIptal = nullptr;
    QCheckBox* cbxOtomatikFis = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button7 = nullptr;
    QTimer* tmrOto = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Kapat1 = nullptr;
    QSystemTrayIcon* TrayIcon = nullptr;
    QAction* actGizle = nullptr;
};

}  // namespace vrkapp
