// Where the program gets the device library from: the one place that knows
// which implementation of the twelve exports this build carries.
#pragma once

#include <memory>

#include "fiscal_library.h"

namespace vrkapp {

std::unique_ptr<vrk::FiscalLibrary> CreateFiscalLibrary();

}  // namespace vrkapp
