#pragma once

#include <QString>

#include <stdexcept>

// An error raised by the program's own code; its message reaches the log.
class RuntimeError : public std::runtime_error
{
public:
    explicit RuntimeError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// An error whose cause was told already in its own words (a database found damaged, and the
// connections closed for it): what fails for it ends and says nothing more.
class ToldError : public RuntimeError
{
public:
    using RuntimeError::RuntimeError;
};
