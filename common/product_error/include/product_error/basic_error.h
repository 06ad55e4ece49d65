// The base of the product's own errors, on the serialization library's error.
#pragma once

#include "basalt/util/error.h"

namespace Orvex {

// An error of the product's model code. Its text has the form of basalt::Error's: the kind,
// " occured at ", the file and line, the subsystem and the code in hexadecimal.
class BasicError : public basalt::Error {
public:
    // Holds detail (may be null) and links cause's detail as its cause.
    explicit BasicError(basalt::ErrorContextPtr detail, const basalt::Error* cause = nullptr);
};

}  // namespace Orvex
