// velqor-cli's output streams: a single text answer alone on standard output (its failure on
// standard error), otherwise one row per input; JSON as one document at the end.
#include "writer.hpp"

#include <utility>

#include "terminal.hpp"
#include "velqor/commands/commands.hpp"

namespace velqor::cli {

void write_line(std::FILE* stream, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

ResultWriter::ResultWriter(const Options& options, std::size_t total, std::FILE* out,
                           std::FILE* err)
    : m_format(options.format),
      m_columns(options.names ? Columns::IdAndNames : Columns::Id),
      m_total(total),
      m_out(out),
      m_err(err) {
  // JSON keeps every result until finish, so room for all of them is set aside once.
  if (m_format == Format::Json) m_response.results.reserve(total);
  // The header goes out before any row, so a run whose rows are still pending, or that ends with
  // none, still shows it.
  if (m_format == Format::Csv) write_line(m_out, std::string(CSV_HEADER));
}

void ResultWriter::write(commands::BulkItem item) {
  (item.channel_id ? m_response.succeeded : m_response.failed) += 1;
  switch (m_format) {
    case Format::Text:
      if (m_total == 1) {
        // The stream is picked first so that its own terminal test decides the escaping: a
        // terminal standard output escapes controls while a piped standard error keeps them raw.
        std::FILE* stream = item.channel_id ? m_out : m_err;
        write_line(stream, answer_line(item, controls_for(stream), m_columns));
      } else {
        write_line(m_out, text_row(item, controls_for(m_out), m_columns));
      }
      return;
    case Format::Csv:
      write_line(m_out, csv_row(item, controls_for(m_out)));
      return;
    case Format::Json:
      m_response.results.push_back(std::move(item));
      return;
  }
}

int ResultWriter::finish() {
  // Only JSON waits for the end; text and CSV rows were already written and flushed one by one.
  if (m_format == Format::Json) write_line(m_out, commands::to_json_text(m_response));
  return m_response.failed > 0 ? 1 : 0;
}

}  // namespace velqor::cli
