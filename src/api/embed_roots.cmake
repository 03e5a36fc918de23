# Writes a C++ source holding the sorted concatenation of CERT_DIR/*.crt (PEM) as one byte array.
# Usage: cmake -DCERT_DIR=<dir> -DOUTPUT=<file.cpp> -P embed_roots.cmake
file(GLOB certs ${CERT_DIR}/*.crt)
list(SORT certs)
set(pem "")
foreach(cert ${certs})
  file(READ ${cert} text)
  string(APPEND pem "${text}")
  if(NOT text MATCHES "\n$")
    string(APPEND pem "\n")
  endif()
endforeach()
list(LENGTH certs count)
file(WRITE ${OUTPUT}.pem "${pem}")
file(READ ${OUTPUT}.pem hex HEX)
file(REMOVE ${OUTPUT}.pem)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
       "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp "// Generated at build time from ${count} certificates in ${CERT_DIR}; do not edit.
#include <string_view>

#include \"api/api.hpp\"

namespace velqor::api {
namespace {
constexpr char ROOTS_PEM[${size}] = {
${bytes}};
}  // namespace

std::string_view builtin_roots() { return {ROOTS_PEM, sizeof ROOTS_PEM}; }

}  // namespace velqor::api
")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
