#include "cli/script_output.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace doslayer::app {

void ScriptOutput::open_log(const std::string& path) {
  log_.reset(std::fopen(path.c_str(), "w"));
  if (log_ == nullptr) {
    throw std::runtime_error("--log=" + path + ": cannot be written (" + std::strerror(errno) +
                             ")");
  }
  holding_ = false;
}

void ScriptOutput::write(lua::OutputStream stream, std::string_view bytes) {
  if (log_ != nullptr) {
    std::FILE* file = log_.get();
    if (!at_line_start_ && stream != last_stream_) {
      std::fputc('\n', file);  // another stream begins: end the line the other one left open
      at_line_start_ = true;
    }
    last_stream_ = stream;
    while (!bytes.empty()) {
      if (at_line_start_) {
        std::fprintf(file, "[%12.3f ms] %s", machine_.now_milliseconds(),
                     stream == lua::OutputStream::standard_error ? "stderr: " : "");
        at_line_start_ = false;
      }
      const std::size_t end = bytes.find('\n');
      const std::size_t length = end == std::string_view::npos ? bytes.size() : end + 1;
      std::fwrite(bytes.data(), 1, length, file);
      if (end != std::string_view::npos) at_line_start_ = true;
      bytes.remove_prefix(length);
    }
    std::fflush(file);
    return;
  }
  if (holding_) {
    const std::size_t room = held_limit_bytes - std::min(held_limit_bytes, held_.size());
    held_.append(bytes.substr(0, room));
    dropped_bytes_ += bytes.size() - std::min(room, bytes.size());
    return;
  }
  std::FILE* file = stream == lua::OutputStream::standard_output ? stdout : stderr;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(file);
}

void ScriptOutput::release() {
  holding_ = false;
  if (!held_.empty()) {
    std::fwrite(held_.data(), 1, held_.size(), stderr);
    if (held_.back() != '\n') std::fputc('\n', stderr);
  }
  if (dropped_bytes_ > 0) {
    std::fprintf(stderr, "doslayer: %zu more bytes of the script's output were dropped\n",
                 dropped_bytes_);
  }
  std::fflush(stderr);
  held_.clear();
  dropped_bytes_ = 0;
}

}  // namespace doslayer::app
