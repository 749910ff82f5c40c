#include "command_table.h"

namespace kv {
namespace {

// Types and tags do not run in step (8/9, 11-13, 38-41, 48): the table is the truth.
constexpr CommandInfo kCommands[kCommandTypeCount] = {
    {0, 0xFF8B01, 0xDFE101, 40, true},     // sell one item
    {1, 0xFF8B02, 0xDFE102, 30, true},     // payment
    {2, 0xFF8B03, 0xDFE103, 25, true},     // discount or surcharge on the receipt
    {3, 0xFF8B04, 0, 0, true},             // void the open receipt
    {4, 0xFF8B05, 0xDFE105, 7, true},      // receipt subtotal
    {5, 0xFF8B06, 0xDFE106, 37, true},     // void an item
    {6, 0xFF8B07, 0xDFE107, 58, true},     // information receipt
    {7, 0xFF8B08, 0xDFE108, 1201, true},   // sell a list of items
    {8, 0xFF8B0A, 0, 0, true},             // open a sale receipt
    {9, 0xFF8B09, 0xDFE10A, 6, true},      // receipt status
    {10, 0xFF8B10, 0, 0, true},            // daily Z report
    {11, 0xFF8B11, 0xDFE110, 25, true},    // X or Z report
    {12, 0xFF8B12, 0xDFE111, 26, true},    // electronic-journal report
    {13, 0xFF8B13, 0xDFE112, 13, true},    // fiscal memory report
    {14, 0xFF8B21, 0xDFE121, 3, true},     // define a VAT rate
    {15, 0xFF8B22, 0xDFE122, 36, true},    // define a section
    {16, 0xFF8B23, 0xDFE123, 52, true},    // define a PLU entry
    {17, 0xFF8B24, 0xDFE124, 34, true},    // set a header line
    {18, 0xFF8B25, 0xDFE125, 29, true},    // define a type/value entry
    {19, 0xFF8B26, 0xDFE126, 29, true},    // define a currency
    {20, 0xFF8B27, 0xDFE127, 12, true},    // set the receipt limit
    {21, 0xFF8B31, 0xDFE131, 28, true},    // define a cashier
    {22, 0xFF8B32, 0xDFE132, 5, true},     // set the date and time
    {23, 0xFF8B51, 0xDFE151, 1, true},     // read one VAT rate
    {24, 0xFF8B52, 0xDFE152, 1, true},     // read one section
    {25, 0xFF8B53, 0xDFE153, 3, true},     // read one PLU entry
    {26, 0xFF8B54, 0xDFE154, 1, true},     // read one header line
    {27, 0xFF8B55, 0xDFE155, 1, true},     // read one type/value entry
    {28, 0xFF8B56, 0xDFE156, 1, true},     // read one currency
    {29, 0xFF8B57, 0, 0, true},            // read the receipt limit
    {30, 0xFF8B61, 0xDFE161, 1, true},     // read one cashier
    {31, 0xFF8B62, 0xDFE162, 0, true},     // read date and time (empty data item)
    {32, 0xFF8B63, 0xDFE163, 0, true},     // read the software version (empty data item)
    {33, 0xFF8B70, 0xDFE170, 25, false},   // data query
    {34, 0xFF8B33, 0xDFE133, 6, true},     // change a password
    {35, 0xFF8B34, 0xDFE134, 7, true},     // cashier login
    {36, 0xFF8B35, 0xDFE135, 3, true},     // administrator login
    {37, 0xFF8B36, 0xDFE136, 10, true},    // technician login
    {38, 0xFF8B0B, 0xDFE10B, 8, true},     // sale receipt details, one block
    {39, 0xFF8B0C, 0xDFE10C, 17, true},    // pharmacy item
    {40, 0xFF8B0D, 0xDFE10D, 132, true},   // print information lines
    {41, 0xFF8B0E, 0xDFE10E, 17, true},    // print a barcode
    {42, 0xFF8B58, 0, 0, true},            // read all sections
    {43, 0xFF8B59, 0, 0, true},            // read all VAT rates
    {44, 0xFF8B80, 0, 0, true},            // close the bank batch
    {45, 0xFF8B81, 0xDFE181, 50, true},    // show a text on the main display
    {46, 0xFF8B82, 0, 0, true},            // open the cash drawer
    {47, 0xFF8B83, 0xDFE183, 1, true},     // feed paper
    {48, 0xFF8B28, 0xDFE128, 1810, true},  // program the merchant logo
};

}  // namespace

const CommandInfo* FindCommand(uint32_t type)
{
    return type < kCommandTypeCount ? &kCommands[type] : nullptr;
}

}  // namespace kv
