#include "frontends/common/printer_output.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string_view>

#include "pc/core/code_page_437.hpp"

namespace doslayer::frontends {

namespace {

// Writes to a pipe whose reader may have gone without the process getting SIGPIPE: the signal
// is blocked on this thread for the write, and one it raised is taken before unblocking.
class PipeSignalBlocked {
 public:
  PipeSignalBlocked() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    already_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~PipeSignalBlocked() {
    if (!already_pending_) {
      const timespec none{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  PipeSignalBlocked(const PipeSignalBlocked&) = delete;
  PipeSignalBlocked& operator=(const PipeSignalBlocked&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t previous_{};
  bool already_pending_ = false;
};

}  // namespace

HostPrinterOutput::HostPrinterOutput(const std::string& target, PrinterText text) : text_(text) {
  if (target.starts_with("|")) {
    const std::string command = target.substr(1);
    if (command.empty()) throw std::runtime_error("no command after the |");
    command_ = true;
    file_ = ::popen(command.c_str(), "w");
    if (file_ == nullptr) {
      throw std::runtime_error("the command " + command + " cannot be started (" +
                               std::strerror(errno) + ")");
    }
    return;
  }
  file_ = std::fopen(target.c_str(), "wb");
  if (file_ == nullptr) {
    throw std::runtime_error(target + " cannot be written (" + std::strerror(errno) + ")");
  }
}

HostPrinterOutput::~HostPrinterOutput() {
  close();
}

bool HostPrinterOutput::write(const char* bytes, std::size_t length) {
  if (file_ == nullptr || failed_) return false;
  const PipeSignalBlocked blocked;
  if (std::fwrite(bytes, 1, length, file_) != length) failed_ = true;
  return !failed_;
}

bool HostPrinterOutput::print(std::uint8_t byte) {
  bool written = false;
  if (text_ == PrinterText::utf8 && byte >= 0x80) {
    const std::string_view glyph = pc::code_page_437_utf8(byte);
    written = write(glyph.data(), glyph.size());
  } else {
    const char character = static_cast<char>(byte);
    written = write(&character, 1);
  }
  // A line or a page at a time reaches the host as it is printed.
  if (written && (byte == '\n' || byte == '\f')) {
    const PipeSignalBlocked blocked;
    if (std::fflush(file_) != 0) failed_ = true;
  }
  return written && !failed_;
}

int HostPrinterOutput::close() {
  if (file_ == nullptr) return failed_ ? -1 : 0;
  std::FILE* file = file_;
  file_ = nullptr;
  int status = 0;
  {
    const PipeSignalBlocked blocked;
    if (command_) {
      const int ended = ::pclose(file);
      status = ended == -1 ? -1 : WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    } else if (std::fclose(file) != 0) {
      failed_ = true;
    }
  }
  return failed_ ? -1 : status;
}

}  // namespace doslayer::frontends
