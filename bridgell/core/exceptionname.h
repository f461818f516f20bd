#pragma once
#include <QString>
#include <exception>

// The readable class name of an exception, for the "was killed due to error" lines.
QString ExceptionClassName(const std::exception& e);
