#include "test_support.h"

#include <iconv.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

Bytes Le32(std::uint32_t value) {
  Bytes out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

Bytes Le16(std::uint16_t value) { return Le32(value).substr(0, 2); }

std::uint32_t Le32At(const Bytes& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

static Bytes FormatChunk(const sFixtureFormat& f) {
  return "fmt " + Le32(f.fmtSize) + Le16(f.formatTag) + Le16(f.channels) + Le32(f.sampleRate) +
         Le32(f.byteRate) + Le16(f.blockAlign) + Le16(f.bitsPerSample) + f.extra;
}

Bytes MakeWave(const sFixtureFormat& f, const Bytes& audio) {
  const std::uint32_t dataSize =
      f.dataSizeFromAudio ? static_cast<std::uint32_t>(audio.size()) : f.dataSize;
  const Bytes body = "WAVE" + FormatChunk(f) + "data" + Le32(dataSize) + audio;
  return "RIFF" + Le32(static_cast<std::uint32_t>(body.size())) + body;
}

Bytes ExpectedHeader(const sFixtureFormat& f, std::uint32_t dataBytes) {
  return "RIFF" + Le32(dataBytes + f.fmtSize + 20) + "WAVE" + FormatChunk(f) + "data" +
         Le32(dataBytes);
}

Bytes StandardSubFormat(std::uint16_t code) {
  return Le16(code) + Bytes("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
}

Bytes ExtensibleExtra(std::uint16_t validBits, const Bytes& subFormat) {
  return Le16(22) + Le16(validBits) + Le32(3) + subFormat;
}

Bytes CountingBytes(std::size_t count) {
  Bytes out(count, '\0');
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>(i % 251);
  return out;
}

namespace {

struct sFailingSource {
  Bytes bytes;
  std::size_t next = 0;
};

ssize_t ReadThenFail(void* cookie, char* buffer, size_t size) {
  sFailingSource* source = static_cast<sFailingSource*>(cookie);
  if (source->next == source->bytes.size()) {
    errno = EIO;
    return -1;
  }
  const size_t count = std::min(size, source->bytes.size() - source->next);
  std::memcpy(buffer, source->bytes.data() + source->next, count);
  source->next += count;
  return static_cast<ssize_t>(count);
}

int CloseFailingSource(void* cookie) {
  delete static_cast<sFailingSource*>(cookie);
  return 0;
}

}  // namespace

std::FILE* StreamFailingAfter(const Bytes& bytes) {
  cookie_io_functions_t functions = {ReadThenFail, nullptr, nullptr, CloseFailingSource};
  std::FILE* stream = fopencookie(new sFailingSource{bytes}, "rb", functions);
  if (stream != nullptr) std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write fixture " + path);
}

bool PathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kutsel-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  RunShell("chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'");
}

int RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveCommand(const std::string& name) {
  return RunShell("command -v " + name + " >/dev/null 2>&1") == 0;
}

sRunResult RunKutsel(const TempDir& dir, const std::string& arguments) {
  sRunResult result;
  const std::string out = dir / ".stdout";
  const std::string err = dir / ".stderr";
  result.exitCode = RunShell("cd '" + dir.path() + "' && '" KUTSEL_PROGRAM "' " + arguments +
                             " </dev/null >'" + out + "' 2>'" + err + "'");
  result.out = ReadFileBytes(out);
  result.err = ReadFileBytes(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return result;
}

static Bytes Convert(const char* to, const char* from, const Bytes& text) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no such iconv");
  Bytes in = text;
  Bytes out(text.size() * 2 + 4, '\0');
  char* inAt = in.data();
  size_t inLeft = in.size();
  char* outAt = out.data();
  size_t outLeft = out.size();
  const size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1) || inLeft != 0) throw std::runtime_error("iconv failed");
  out.resize(out.size() - outLeft);
  return out;
}

Bytes Sjis(const std::string& utf8) { return Convert("CP932", "UTF-8", utf8); }

std::string Utf8FromSjis(const Bytes& sjis) { return Convert("UTF-8", "CP932", sjis); }

Bytes Lines(const std::vector<Bytes>& lines) {
  Bytes out;
  for (const Bytes& line : lines) out += line + "\n";
  return out;
}

Bytes PromptLine() { return "Press Enter Key.\n"; }

const char* const kExpectedUsageRows[15] = {
    "kutsel - wavファイルの切り貼りをする",
    "",
    "●使い方：kutsel Filename",
    "  Filenameはwavファイルでもktlファイルでも構いません。",
    "  wavファイルがaaa.wavの場合、出力はaaa_kt.wavとなります。",
    "",
    "●ktlファイル",
    "  wavと同じ名前で拡張子をktlとしたファイル",
    "  各行に、切り取り開始位置（秒）,終了位置（同）を記述",
    "  （例）",
    "  --------",
    "  0,30",
    "  62.5,65",
    "  --------",
    "",
};
