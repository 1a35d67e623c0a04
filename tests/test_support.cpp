#include "test_support.h"

#include <cstdio>
#include <filesystem>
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

sFixtureFormat WithExtra(std::uint16_t formatTag, const Bytes& extra) {
  sFixtureFormat f;
  f.formatTag = formatTag;
  f.fmtSize = 16 + static_cast<std::uint32_t>(extra.size());
  f.extra = extra;
  return f;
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

Bytes ReadFileBytes(const std::string& path) {
  // u8path: on Windows the UTF-8 name becomes the UTF-16 one, elsewhere it stays as it is.
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write fixture " + path);
}

std::vector<std::string> TextLines(const Bytes& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

Bytes Lines(const std::vector<Bytes>& lines) {
  Bytes out;
  for (const Bytes& line : lines) out += line + "\n";
  return out;
}

Bytes Utf16WithMark(const std::u16string& text, bool bigEndian) {
  Bytes out;
  for (const char16_t unit : u"\uFEFF" + text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? Bytes{high, low} : Bytes{low, high};
  }
  return out;
}

Bytes Line(const char* utf8) { return Sjis(utf8) + "\n"; }

// What a reader sees: the bytes decoded as Shift_JIS, or escaped where they are not valid.
static std::string Readable(const Bytes& sjis) {
  const std::string text = Utf8FromSjis(sjis);
  return text.empty() && !sjis.empty() ? testing::PrintToString(sjis) : "\n" + text;
}

testing::AssertionResult SameConsoleText(const char* actualExpression,
                                         const char* expectedExpression, const Bytes& actual,
                                         const Bytes& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << actualExpression << " printed:" << Readable(actual) << "\nbut " << expectedExpression
         << " expects:" << Readable(expected);
}

Bytes sSong::Spliced(double from, double to) const {
  const Bytes body = audio.substr(static_cast<std::size_t>(from * 400),
                                  static_cast<std::size_t>((to - from) * 400));
  return ExpectedHeader(format, static_cast<std::uint32_t>(body.size())) + body;
}

Bytes sSong::Output(const Bytes& body) const {
  return ExpectedHeader(format, static_cast<std::uint32_t>(body.size())) + body;
}

Bytes sSong::Frames(std::size_t first, std::size_t last) const {
  return audio.substr(first * 4, (last - first) * 4);
}

Bytes sSong::WithChunks(const Bytes& chunks, bool beforeData) const {
  const Bytes plain = Wave();
  const Bytes fmt = plain.substr(12, 24);
  const Bytes data = plain.substr(36);
  return RiffWaveOf(beforeData ? fmt + chunks + data : fmt + data + chunks);
}

Bytes SjisLines(const std::vector<std::string>& lines) {
  Bytes bytes;
  for (const std::string& line : lines) bytes += Line(line.c_str());
  return bytes;
}

Bytes RiffChunk(const char* id, const Bytes& body) {
  return Bytes(id, 4) + Le32(static_cast<std::uint32_t>(body.size())) + body +
         (body.size() % 2 != 0 ? Bytes(1, '\0') : Bytes());
}

Bytes RiffWaveOf(const Bytes& chunks) {
  return "RIFF" + Le32(static_cast<std::uint32_t>(chunks.size() + 4)) + "WAVE" + chunks;
}

Bytes PromptLine() { return "Press Enter Key.\n"; }

const std::vector<const char*> kExpectedUsageRows = {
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

const std::vector<const char*> kExpectedOptionRows = {
    "●オプション（ファイル名の前後どこにでも）",
    "  -n, --dry-run        ファイルを書かずに、切り貼りの内容を表示します。",
    "  -o, --output FILE    出力ファイルの名前です（- なら標準出力へ）。",
    "  -c, --cut-list FILE  ktlファイルの名前です（どの入力にも同じリスト）。",
    "  --list-format FORM   切り取りリストの形式です（ktl, srt, vtt, cue, csv, kaldi, cues）。",
    "  -s, --skip-chunks    fmtとdataの前後にある他のチャンクを読み飛ばします。",
    "  -k, --keep-metadata  bextやマーカーなどのチャンクを出力に合わせて残します（-s を含みます）。",
    "  --frames RULE        時刻をフレームにする規則です（truncate か nearest）。",
    "  --split              区間ごとに別のwavファイルに書き出します（-o はフォルダ）。",
    "  --invert             区間を取り除き、残りを書き出します。",
    "  -m, --manifest FILE  書き出した部分の一覧を書きます（.jsonl、.csv、.txt）。",
    "  --no-clobber         出力がすでにある入力には何も書きません。",
    "  --strict             注意があれば何も書かずに終了コード3で終わります。",
    "  -q, --quiet          区間の表示と進み具合の行を出しません。",
    "  -y, --no-wait        最後に Enter キーを待ちません。",
    "  -h, --help           この説明を表示します。",
    "  --version            バージョンを表示します。",
    "  --                   これより後の引数はすべてファイル名です（- で始まる名前にも）。",
    "  ファイル名はいくつでも並べられ、順に処理されます。",
};

bool OnlyDetailLines(const Bytes& err) {
  std::size_t at = 0;
  while (at < err.size()) {
    // A detail line, or a note on a line of the tests' cut list (song.ktl:3: ...).
    if (err.compare(at, 8, "kutsel: ") != 0 && err.compare(at, 8, "song.ktl") != 0) return false;
    const std::size_t end = err.find('\n', at);
    if (end == Bytes::npos) return false;
    at = end + 1;
  }
  return true;
}
