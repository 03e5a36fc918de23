// The engine error's text form: the kind's fixed prefix followed by the error's own text.
#include "local_resolver/local_resolver.hpp"
#include "velqor/common/unreachable.hpp"

namespace velqor::local_resolver {
namespace {

std::string_view kind_prefix(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Network:
      return "network: ";
    case ErrorKind::Parse:
      return "parse: ";
    case ErrorKind::BadInput:
      return "bad input: ";
  }
  unreachable();
}

}  // namespace

std::string ResolveError::display_text() const {
  const std::string_view prefix = kind_prefix(kind);
  std::string out;
  out.reserve(prefix.size() + text.size());
  out.append(prefix).append(text);
  return out;
}

}  // namespace velqor::local_resolver
