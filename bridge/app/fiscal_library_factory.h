// The device library as the bridge's core sees it: the twelve exports of
// libKvExternalEasy behind vrk::FiscalLibrary (easy_library.cpp).
#pragma once

#include <memory>

#include "fiscal_library.h"

namespace vrkapp {

std::unique_ptr<vrk::FiscalLibrary> CreateFiscalLibrary();

}  // namespace vrkapp
