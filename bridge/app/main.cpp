// VrkLura: turns the receipt files in vrk/ beside the program into fiscal
// receipts on the register.
#include <QApplication>
#include <QLocale>
#include <random>

#include "ana_form.h"
#include "fiscal_library_factory.h"
#include "qt_environment.h"
#include "sample_receipt.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const std::unique_ptr<vrk::FiscalLibrary> library = vrkapp::CreateFiscalLibrary();
    vrkapp::QtClock clock;
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> sampleNumber(0, vrk::kSampleNumberLimit - 1);
    vrkapp::TAnaForm AnaForm({*library, clock, QCoreApplication::applicationDirPath().toStdString() + "/",
                              vrkapp::NumberFormatOf(QLocale()), nullptr, [&] { return sampleNumber(random); }});
    AnaForm.show();
    return app.exec();
}
