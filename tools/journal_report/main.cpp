// kv-journal-report [FILE]: the journal of kv-virtual-register (--journal),
// read from FILE or standard input, told as receipts.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "journal_report.h"

int main(int argc, char** argv)
{
    // More than one argument is a usage error; -h or --help asks for usage, which then goes to
    // standard output with exit 0, while the error sends it to standard error with exit 2.
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
        std::fputs("Usage: kv-journal-report [FILE]\n"
                   "Tells the journal that kv-virtual-register wrote (--journal FILE) as receipts:\n"
                   "log-ins, items with quantities and prices, discounts, payments, voids and the\n"
                   "receipt states the register reported. Reads standard input without FILE.\n",
                   argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
    }
    if (argc == 1) {
        std::fputs(kv::ReportJournal(std::cin).c_str(), stdout);
        return 0;
    }
    std::ifstream in(argv[1]);
    // A file that cannot be opened ends with exit 1 and no report.
    if (!in) {
        std::fprintf(stderr, "kv-journal-report: cannot read %s\n", argv[1]);
        return 1;
    }
    std::fputs(kv::ReportJournal(in).c_str(), stdout);
    return 0;
}
