#!/usr/bin/env python3
"""Build step: writes a C++ file defining `std::string_view <namespace>::<function>()` that returns
the bytes of a text file exactly as they are on disk."""
import sys

source, output, namespace, function = sys.argv[1:5]
data = open(source, "rb").read()
lines = []
for i in range(0, len(data), 16):
    lines.append("  " + ", ".join(str(b) for b in data[i : i + 16]) + ",")
with open(output, "w") as out:
    out.write("// Generated at build time from %s; do not edit.\n" % source.split("/")[-1])
    out.write("#include <string_view>\n\nnamespace %s {\n\nnamespace {\n" % namespace)
    out.write("constexpr char kText[] = {\n%s\n  0};\n}  // namespace\n\n" % "\n".join(lines))
    out.write("std::string_view %s() { return {kText, %d}; }\n\n}  // namespace %s\n"
              % (function, len(data), namespace))
