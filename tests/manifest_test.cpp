// The manifest's forms, fields and numbers, line by line.
#include "splice/manifest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// 8 kHz 16-bit stereo: 4 bytes a frame.
sManifestScale Frames() {
  sManifestScale scale;
  scale.unitBytes = 4;
  scale.bytesPerSecond = 32000;
  scale.samplesPerUnit = 1;
  return scale;
}

sManifestEntry Entry() {
  sManifestEntry entry;
  entry.fileName = "song_kt_002_intro.wav";
  entry.index = 2;
  entry.label = "intro, \"take\" 2";
  entry.sourceStart = 4000;
  entry.units = 2401;
  entry.outputStart = 0;
  entry.source = "rec/song.wav";
  entry.frames = eFramesRule::kNearest;
  return entry;
}

}  // namespace

TEST(Manifest, TheFormFollowsTheExtension) {
  EXPECT_EQ(ManifestFormOfName("metadata.jsonl"), eManifestForm::kJsonLines);
  EXPECT_EQ(ManifestFormOfName("-"), eManifestForm::kJsonLines);
  EXPECT_EQ(ManifestFormOfName("list.json"), eManifestForm::kJsonLines);
  EXPECT_EQ(ManifestFormOfName("METADATA.CSV"), eManifestForm::kCsv);
  EXPECT_EQ(ManifestFormOfName("labels.txt"), eManifestForm::kAudacityLabels);
}

TEST(Manifest, EachFormWritesTheFieldsInTheirOrder) {
  EXPECT_EQ(ManifestLine(eManifestForm::kJsonLines, Entry(), Frames(), false),
            "{\"file_name\":\"song_kt_002_intro.wav\",\"index\":2,\"label\":\"intro, \\\"take\\\" "
            "2\",\"source_start\":0.5,\"source_end\":0.800125,\"source_start_frame\":4000,"
            "\"frames\":2401,\"output_start\":0,\"output_start_frame\":0,\"bytes\":9604,"
            "\"source\":\"rec/song.wav\",\"frames_rule\":\"nearest\"}\n");
  EXPECT_EQ(ManifestOpening(eManifestForm::kCsv, false),
            "file_name,index,label,source_start,source_end,source_start_frame,frames,"
            "output_start,output_start_frame,bytes,source,frames_rule\n");
  EXPECT_EQ(ManifestLine(eManifestForm::kCsv, Entry(), Frames(), false),
            "song_kt_002_intro.wav,2,\"intro, \"\"take\"\" 2\",0.5,0.800125,4000,2401,0,0,9604,"
            "rec/song.wav,nearest\n");
  sManifestEntry spliced = Entry();
  spliced.outputStart = 8000;
  spliced.label = "a\tb";
  EXPECT_EQ(ManifestLine(eManifestForm::kAudacityLabels, spliced, Frames(), false),
            "1.000000\t1.300125\ta b\n");
  EXPECT_EQ(ManifestOpening(eManifestForm::kJsonLines, false), "");
}

TEST(Manifest, FramesAreLeftOutWhereABlockHoldsAnUnknownNumberOfSamples) {
  sManifestScale blocks;
  blocks.unitBytes = 256;
  blocks.bytesPerSecond = 4055;  // IMA ADPCM, 8 kHz mono: 505 samples a block
  blocks.samplesPerUnit = 505;
  sManifestEntry entry = Entry();
  entry.sourceStart = -2;  // before the audio
  entry.units = 3;
  const std::string known = ManifestLine(eManifestForm::kJsonLines, entry, blocks, false);
  EXPECT_NE(known.find("\"source_start_frame\":-1010,\"frames\":1515,"), std::string::npos)
      << known;
  EXPECT_NE(known.find("\"source_start\":-0.12626387176325524,"), std::string::npos) << known;
  blocks.samplesPerUnit = 0;
  const std::string unknown = ManifestLine(eManifestForm::kJsonLines, entry, blocks, false);
  EXPECT_EQ(unknown.find("frame"), unknown.find("frames_rule")) << unknown;
  EXPECT_NE(ManifestLine(eManifestForm::kCsv, entry, blocks, false).find(",-0.12626387176325524,"
                                                                         "0.06313193588162762,,,"),
            std::string::npos)
      << "CSV keeps the columns, empty";
}

TEST(Manifest, SecondsAreTheShortestDecimalsThatReadBackAsTheSameDouble) {
  for (double value : {0.0, 0.5, 1.0 / 3, 2.0 / 48000, 1e-7, 123456.789, -0.25, 3600.0 * 24 * 365}) {
    const std::string text = ShortestDecimal(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    if (text.size() > 1) {
      const std::string shorter = text.substr(0, text.size() - 1);
      EXPECT_NE(std::strtod(shorter.c_str(), nullptr), value) << text << " could be shorter";
    }
  }
  EXPECT_EQ(ShortestDecimal(0.1), "0.1");
  EXPECT_EQ(ShortestDecimal(12), "12");
}

TEST(Manifest, JsonStringsHoldOnlyValidUtf8AndEscapes) {
  sManifestEntry entry = Entry();
  entry.label = std::string("\xE3\x81\x82 \x01 \\ \xFF \xED\xA0\x80", 13);
  const std::string line = ManifestLine(eManifestForm::kJsonLines, entry, Frames(), false);
  EXPECT_NE(line.find("\"label\":\"\xE3\x81\x82 \\u0001 \\\\ \\ufffd \\ufffd\\ufffd\\ufffd\""),
            std::string::npos)
      << line;
}

TEST(Manifest, ATimeReferenceIsAFieldOfItsOwnOnlyWhereAskedFor) {
  sManifestEntry entry = Entry();
  entry.timeReference = 172800000;
  const std::string line = ManifestLine(eManifestForm::kJsonLines, entry, Frames(), true);
  EXPECT_NE(line.find(",\"frames_rule\":\"nearest\",\"time_reference\":172800000}"),
            std::string::npos)
      << line;
  EXPECT_EQ(ManifestLine(eManifestForm::kJsonLines, entry, Frames(), false).find("time_reference"),
            std::string::npos);
  EXPECT_NE(ManifestOpening(eManifestForm::kCsv, true).find(",frames_rule,time_reference\n"),
            std::string::npos);
}
