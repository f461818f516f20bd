/*
 * Turns an exception's type name into readable text through the C++ ABI demangler, else the raw
 * name.
 */
#include "bridgell/core/exceptionname.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

QString ExceptionClassName(const std::exception& e) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  const QString out = QString::fromLatin1(status == 0 && name ? name : typeid(e).name());
  std::free(name);
  return out;
}
