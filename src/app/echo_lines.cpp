#include "app/echo_lines.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/general_number.h"
#include "splice/messages.h"

namespace {

// The standard streams' default notation is %g: six significant digits, trailing zeros
// dropped, exponent form below 1e-4 and from 1e6 on. WriteGeneralNumber writes those same
// characters without parsing a format or asking the locale, which made %g most of the cost of a
// run with many short spans. The lines are made in a block of their own and handed over a block
// at a time.
class EchoLines {
 public:
  explicit EchoLines(const std::function<void(const char*, std::size_t)>& send)
      : send_(send),
        from_(UiText(kUiEchoFrom)),
        to_(UiText(kUiEchoTo)),
        spanMaxBytes_(from_.bytes + to_.bytes + 2 * (kGeneralNumberMaxChars + 1)),
        block_(new char[kEchoBlockBytes]) {}
  ~EchoLines() { Send(); }
  EchoLines(const EchoLines&) = delete;
  EchoLines& operator=(const EchoLines&) = delete;

  void Add(const sCRange& span) {
    if (kEchoBlockBytes - used_ < spanMaxBytes_) Send();
    char* out = block_.get() + used_;
    out = Put(from_, span.cFrom, out);
    out = Put(to_, span.cTo, out);
    used_ = static_cast<std::size_t>(out - block_.get());
  }

 private:
  // A line's label, kept in a field of fixed size so that it is put in place in one copy; the
  // bytes past it are overwritten by the number.
  struct sLabel {
    explicit sLabel(const char* text) : bytes(std::min(std::strlen(text), sizeof field)) {
      std::memcpy(field, text, bytes);
    }
    char field[16] = {};
    std::size_t bytes;
  };

  static char* Put(const sLabel& label, double seconds, char* out) {
    std::memcpy(out, label.field, sizeof label.field);
    out = WriteGeneralNumber(seconds, out + label.bytes);
    *out = '\n';
    return out + 1;
  }

  void Send() {
    if (used_ > 0) send_(block_.get(), used_);
    used_ = 0;
  }

  const std::function<void(const char*, std::size_t)>& send_;
  sLabel from_;
  sLabel to_;
  std::size_t spanMaxBytes_;  // both lines of a span at their longest, line feeds and all
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
};

}  // namespace

void MakeEchoBlocks(const SpanList& spans,
                    const std::function<void(const char* text, std::size_t size)>& send) {
  EchoLines echo(send);
  for (const sCRange& span : spans) echo.Add(span);
}
