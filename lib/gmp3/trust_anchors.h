// The two CA certificates built into the library (PEM text), generated at
// build time from the files named by KV_CA_ROOT_PEM and KV_CA_INTERMEDIATE_PEM.
#pragma once

#include <string_view>

namespace kv {

std::string_view TrustedRootCertificatePem();
std::string_view TrustedIntermediateCertificatePem();

// True when the build took the test authority of the test suite as its anchors.
bool TrustAnchorsAreTestAuthority();

}  // namespace kv
