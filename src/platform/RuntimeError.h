#pragma once

#include <QString>

#include <stdexcept>

// An error raised by the program's own code; its message reaches the log.
class RuntimeError : public std::runtime_error
{
public:
    explicit RuntimeError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
