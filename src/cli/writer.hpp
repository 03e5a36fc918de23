// velqor-cli's output: each result written in the chosen format as soon as it is next in order.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "options.hpp"
#include "output.hpp"
#include "velqor/commands/command_types.hpp"

namespace velqor::cli {

// The line and a line feed, flushed at once so that a reader sees each result when it is known.
void write_line(std::FILE* stream, const std::string& line);

class ResultWriter {
 public:
  // Writes the CSV header at once.
  ResultWriter(const Options& options, std::size_t total, std::FILE* out, std::FILE* err);

  void write(commands::BulkItem item);
  [[nodiscard]] std::size_t failed() const { return m_response.failed; }
  // Writes what waits for the end (the JSON document); the exit status: 0 when every input
  // resolved, else 1.
  [[nodiscard]] int finish();

 private:
  Format m_format;
  Columns m_columns;
  std::size_t m_total;
  std::FILE* m_out;
  std::FILE* m_err;
  commands::BulkResponse m_response;  // the counts; for JSON also the results
};

}  // namespace velqor::cli
