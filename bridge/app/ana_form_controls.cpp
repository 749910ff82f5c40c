// The controls of the main form, their captions and layout, and their wiring.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ana_form.h"
#include "file_system.h"
#include "log_view.h"
#include "qt_environment.h"
#include "receipt_watcher.h"

namespace vrkapp {
namespace {

// Fixed pixel width of the left control panel; the log view beside it gets all the remaining width
// because it is added with stretch 1.
constexpr int kPanelWidth = 305;
constexpr double kLargestAmount = 99999999.99;

// Sets the Qt object name from a Latin-1 string and returns the same pointer, so creating, naming
// and storing a control fit in one expression.
template <typename T>
T* Named(T* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// Captions are decoded as UTF-8 because they carry Turkish letters. A bold button gets its own
// copy of the font, so only that button changes.
QPushButton* Button(QWidget* parent, const char* name, const char* caption, bool bold = false)
{
    auto* button = Named(new QPushButton(QString::fromUtf8(caption), parent), name);
    if (bold) {
        QFont font = button->font();
        font.setBold(true);
        button->setFont(font);
    }
    return button;
}

// A spin box used as a plain amount field: no arrow buttons, two decimals, group separators and
// right alignment. A pointSize of 0 or less keeps the inherited size; ceIskontoTutar passes 0 and
// ceAraToplam passes 18.
QDoubleSpinBox* AmountEdit(QWidget* parent, const char* name, int pointSize)
{
    auto* edit = Named(new QDoubleSpinBox(parent), name);
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edit->setDecimals(2);
    edit->setRange(-kLargestAmount, kLargestAmount);
    edit->setGroupSeparatorShown(true);
    edit->setAlignment(Qt::AlignRight);
    if (pointSize > 0) {
        QFont font = edit->font();
        font.setPointSize(pointSize);
        edit->setFont(font);
    }
    return edit;
}

}  // namespace

// Builds every control, lays them out and connects their signals. The connections come last
// because each connect needs both of its objects to exist already.
void TAnaForm::CreateControls()
{
    Panel1 = Named(new QFrame(this), "Panel1");
    Panel1->setFixedWidth(kPanelWidth);
    // The palette's Window colour is only painted when auto-fill is on; without it the panel would
    // show the form's background instead of white.
    Panel1->setAutoFillBackground(true);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);
    mDurum = Named(new LogView(this), "mDurum");

    // Installed on the form itself: the fixed-width panel sits on the left and the log fills the
    // rest, with no margins or gaps between them.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(Panel1);
    row->addWidget(mDurum, 1);

    Image1 = Named(new QLabel(Panel1), "Image1");
    Image1->setPixmap(LogoPicture());
    Image1->setAlignment(Qt::AlignCenter);
    Label1 = Named(new QLabel(QStringLiteral("Yazarkasa Kodu"), Panel1), "Label1");
    eQRKodu = Named(new QLineEdit(QStringLiteral("QR0000124707"), Panel1), "eQRKodu");
    Label2 = Named(new QLabel(QStringLiteral("Port No"), Panel1), "Label2");
    cbPort = Named(new QComboBox(Panel1), "cbPort");
    cbPort->setEditable(true);  // any device path may be typed
    // The ports are listed once, when the form is built; a device that appears later is not added,
    // but its path can still be typed.
    for (const std::string& port : vrk::fs::ListSerialPorts())
        cbPort->addItem(QString::fromStdString(port));
    btnBaglan = Button(Panel1, "btnBaglan", "Bağlan", true);
    btnSatisBasla = Button(Panel1, "btnSatisBasla", "Satış Başlat");
    btnKalemleriEkle = Button(Panel1, "btnKalemleriEkle", "Kalemleri Ekle");
    ceAraToplam = AmountEdit(Panel1, "ceAraToplam", 18);
    Label3 = Named(new QLabel(QStringLiteral("İskonto Tutarı"), Panel1), "Label3");
    ceIskontoTutar = AmountEdit(Panel1, "ceIskontoTutar", 0);
    Button3 = Button(Panel1, "Button3", "İskonto Ekle");
    btnNakitOdemeEkle = Button(Panel1, "btnNakitOdemeEkle", "Nakit Ödeme Ekle");
    btnKrediKartiOdemeEkle = Button(Panel1, "btnKrediKartiOdemeEkle", "Kredi Kartı Ödeme Ekle");
    btnFisIptal = Button(Panel1, "btnFisIptal", "Son Fiş İptal");

    // A framed box nested inside Panel1 that holds the automatic-receipt checkbox and Button1 in
    // their own column.
    Panel2 = Named(new QFrame(Panel1), "Panel2");
    Panel2->setFrameShape(QFrame::StyledPanel);
    cbxOtomatikFis = Named(new QCheckBox(QStringLiteral("Otomatik Fiş Servisi"), Panel2), "cbxOtomatikFis");
    QFont bold = cbxOtomatikFis->font();
    bold.setBold(true);
    cbxOtomatikFis->setFont(bold);
    // setChecked does not emit clicked, so cbxOtomatikFisClick is not called for this starting
    // state.
    cbxOtomatikFis->setChecked(true);
    Button1 = Button(Panel2, "Button1", "Random Satış Dosyası Oluştur");
    auto* panel2Column = new QVBoxLayout(Panel2);
    panel2Column->addWidget(cbxOtomatikFis);
    panel2Column->addWidget(Button1);

    // Added to the form so that its Esc shortcut is live. Button2 triggers this same action (see
    // the connect below), so the button and the key both reach actGizleExecute.
    actGizle = Named(new QAction(QStringLiteral("GİZLE (ESC)"), this), "actGizle");
    actGizle->setShortcut(QKeySequence(Qt::Key_Escape));
    actGizle->setShortcutContext(Qt::WindowShortcut);  // Esc works whichever control has the focus
    addAction(actGizle);
    Button2 = Button(Panel1, "Button2", "GİZLE (ESC)");
    Button7 = Button(Panel1, "Button7", "ÇIKIŞ", true);

    // The order of this list is the order from top to bottom. The stretch after it pushes Button2
    // and Button7 to the bottom edge of the panel.
    auto* column = new QVBoxLayout(Panel1);
    for (QWidget* w : std::initializer_list<QWidget*>{Image1, Label1, eQRKodu, Label2, cbPort, btnBaglan, btnSatisBasla,
                                                      btnKalemleriEkle, ceAraToplam, Label3, ceIskontoTutar, Button3,
                                                      btnNakitOdemeEkle, btnKrediKartiOdemeEkle, btnFisIptal, Panel2})
        column->addWidget(w);
    column->addStretch(1);
    column->addWidget(Button2);
    column->addWidget(Button7);

    // Only the interval is set here; nothing in this method starts the timer.
    tmrOto = Named(new QTimer(this), "tmrOto");
    tmrOto->setInterval(vrk::ReceiptWatcher::kTick);
    PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    Kapat1 = Named(PopupMenu1->addAction(QStringLiteral("Kapat")), "Kapat1");
    // The tray icon's context menu holds the single Kapat1 entry.
    TrayIcon = Named(new QSystemTrayIcon(TrayPicture(), this), "TrayIcon");
    TrayIcon->setContextMenu(PopupMenu1);

    // Every control signal goes to its handler on the form; Button2 is the only one routed through
    // an action instead.
    connect(tmrOto, &QTimer::timeout, this, &TAnaForm::tmrOtoTimer);
    connect(btnBaglan, &QPushButton::clicked, this, &TAnaForm::btnBaglanClick);
    connect(btnSatisBasla, &QPushButton::clicked, this, &TAnaForm::btnSatisBaslaClick);
    connect(btnKalemleriEkle, &QPushButton::clicked, this, &TAnaForm::btnKalemleriEkleClick);
    connect(Button3, &QPushButton::clicked, this, &TAnaForm::Button3Click);
    connect(btnNakitOdemeEkle, &QPushButton::clicked, this, &TAnaForm::btnNakitOdemeEkleClick);
    connect(btnKrediKartiOdemeEkle, &QPushButton::clicked, this, &TAnaForm::btnKrediKartiOdemeEkleClick);
    connect(btnFisIptal, &QPushButton::clicked, this, &TAnaForm::btnFisIptalClick);
    connect(Button1, &QPushButton::clicked, this, &TAnaForm::Button1Click);
    connect(cbxOtomatikFis, &QCheckBox::clicked, this, &TAnaForm::cbxOtomatikFisClick);
    connect(Button2, &QPushButton::clicked, actGizle, &QAction::trigger);
    connect(Button7, &QPushButton::clicked, this, &TAnaForm::Button7Click);
    connect(Kapat1, &QAction::triggered, this, &TAnaForm::Kapat1Click);
    connect(actGizle, &QAction::triggered, this, &TAnaForm::actGizleExecute);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, &TAnaForm::TrayIconClick);
    connect(TrayIcon, &QSystemTrayIcon::messageClicked, this, &TAnaForm::TrayIconBalloonClick);
}

}  // namespace vrkapp
