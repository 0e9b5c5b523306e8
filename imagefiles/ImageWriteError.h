#pragma once

#include <stdexcept>

// A picture that could not be written; what() holds the reason. Every writer
// throws it, and WriteImageFile passes it on.
class TImageWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
