// The table of the 49 command types, in type order.
#include "command_table.h"

namespace kv {
namespace {

// Types and tags do not run in step (8/9, 11-13, 38-41, 48): the table is the truth.
constexpr CommandInfo kCommands[kCommandTypeCount] = {
    {CommandType::SellItem, 0xFF8B01, 0xDFE101, 40, true},
    {CommandType::Payment, 0xFF8B02, 0xDFE102, 30, true},
    {CommandType::ReceiptAdjustment, 0xFF8B03, 0xDFE103, 25, true},
    {CommandType::VoidReceipt, 0xFF8B04, 0, 0, true},
    {CommandType::Subtotal, 0xFF8B05, 0xDFE105, 7, true},
    {CommandType::VoidItem, 0xFF8B06, 0xDFE106, 37, true},
    {CommandType::InfoReceipt, 0xFF8B07, 0xDFE107, 58, true},
    {CommandType::SellItemList, 0xFF8B08, 0xDFE108, 1201, true},
    {CommandType::OpenReceipt, 0xFF8B0A, 0, 0, true},
    {CommandType::ReceiptStatus, 0xFF8B09, 0xDFE10A, 6, true},
    {CommandType::DailyZReport, 0xFF8B10, 0, 0, true},
    {CommandType::XOrZReport, 0xFF8B11, 0xDFE110, 25, true},
    {CommandType::EjReport, 0xFF8B12, 0xDFE111, 26, true},
    {CommandType::FiscalMemoryReport, 0xFF8B13, 0xDFE112, 13, true},
    {CommandType::DefineVat, 0xFF8B21, 0xDFE121, 3, true},
    {CommandType::DefineSection, 0xFF8B22, 0xDFE122, 36, true},
    {CommandType::DefinePlu, 0xFF8B23, 0xDFE123, 52, true},
    {CommandType::SetHeaderLine, 0xFF8B24, 0xDFE124, 34, true},
    {CommandType::DefineTypeValue, 0xFF8B25, 0xDFE125, 29, true},
    {CommandType::DefineCurrency, 0xFF8B26, 0xDFE126, 29, true},
    {CommandType::SetReceiptLimit, 0xFF8B27, 0xDFE127, 12, true},
    {CommandType::DefineCashier, 0xFF8B31, 0xDFE131, 28, true},
    {CommandType::SetDateTime, 0xFF8B32, 0xDFE132, 5, true},
    {CommandType::ReadVat, 0xFF8B51, 0xDFE151, 1, true},
    {CommandType::ReadSection, 0xFF8B52, 0xDFE152, 1, true},
    {CommandType::ReadPlu, 0xFF8B53, 0xDFE153, 3, true},
    {CommandType::ReadHeaderLine, 0xFF8B54, 0xDFE154, 1, true},
    {CommandType::ReadTypeValue, 0xFF8B55, 0xDFE155, 1, true},
    {CommandType::ReadCurrency, 0xFF8B56, 0xDFE156, 1, true},
    {CommandType::ReadReceiptLimit, 0xFF8B57, 0, 0, true},
    {CommandType::ReadCashier, 0xFF8B61, 0xDFE161, 1, true},
    {CommandType::ReadDateTime, 0xFF8B62, 0xDFE162, 0, true},  // empty data item
    {CommandType::ReadVersion, 0xFF8B63, 0xDFE163, 0, true},  // empty data item
    {CommandType::DataQuery, 0xFF8B70, 0xDFE170, 25, false},
    {CommandType::ChangePassword, 0xFF8B33, 0xDFE133, 6, true},
    {CommandType::CashierLogin, 0xFF8B34, 0xDFE134, 7, true},
    {CommandType::AdminLogin, 0xFF8B35, 0xDFE135, 3, true},
    {CommandType::TechnicianLogin, 0xFF8B36, 0xDFE136, 10, true},
    {CommandType::ReceiptDetails, 0xFF8B0B, 0xDFE10B, 8, true},
    {CommandType::PharmacyItem, 0xFF8B0C, 0xDFE10C, 17, true},
    {CommandType::PrintInfoLines, 0xFF8B0D, 0xDFE10D, 132, true},
    {CommandType::PrintBarcode, 0xFF8B0E, 0xDFE10E, 17, true},
    {CommandType::ReadAllSections, 0xFF8B58, 0, 0, true},
    {CommandType::ReadAllVats, 0xFF8B59, 0, 0, true},
    {CommandType::CloseBankBatch, 0xFF8B80, 0, 0, true},
    {CommandType::ShowDisplayText, 0xFF8B81, 0xDFE181, 50, true},
    {CommandType::OpenDrawer, 0xFF8B82, 0, 0, true},
    {CommandType::FeedPaper, 0xFF8B83, 0xDFE183, 1, true},
    {CommandType::ProgramLogo, 0xFF8B28, 0xDFE128, 1810, true},
};
// Checks at compile time that each row stands at the index of its type, which FindCommand needs
// because it indexes the table directly. The tags cannot replace the index: OpenReceipt (type 8)
// sends 0xFF8B0A, while ReceiptStatus (type 9) sends 0xFF8B09.
static_assert(InTypeOrder(kCommands));

}  // namespace

// Returns the row of `type` for 0..48 and nullptr for any larger value. Rows with data tag 0 also
// have length 0, while ReadDateTime and ReadVersion keep their tag with length 0. The final flag
// is false only in the DataQuery row.
const CommandInfo* FindCommand(uint32_t type)
{
    // kCommandTypeCount is the table's declared length, so this one comparison keeps the index
    // inside the array, and an unsigned type has no negative side to check.
    return type < kCommandTypeCount ? &kCommands[type] : nullptr;
}

}  // namespace kv
