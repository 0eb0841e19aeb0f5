// JPEG output: files read back by an independent reader (Python's PIL), pixels compared within what JPEG's
// lossy coding allows; baseline and quality shown by the file's own frame type and quantisation table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/oracle.h"
#include "support/temp_dir.h"
#include "vcl/classes/streams.h"
#include "vcl/graphics/jpeg.h"

using namespace vcl;

namespace {

// Colour blocks on 16-pixel boundaries (the size of a colour-subsampled block) and a grey ramp, so the interiors
// code almost exactly and the ramp shows smooth tones survive.
std::unique_ptr<TBitmap> Picture() {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(64, 48);
  TCanvas* c = b->Canvas();
  const TColor colours[] = {clRed, clLime, clBlue, clWhite, clBlack, clYellow, clNavy, clSilver};
  for (int i = 0; i < 8; ++i) {
    c->Brush()->SetColor(colours[i]);
    c->FillRect(TRect(16 * (i % 4), 16 * (i / 4), 16 * (i % 4) + 16, 16 * (i / 4) + 16));
  }
  for (int x = 0; x < 64; ++x)
    for (int y = 32; y < 48; ++y) c->SetPixels(x, y, TColor(static_cast<int32_t>(0x010101 * (x * 4))));
  return b;
}

struct Decoded {
  int width = 0, height = 0;
  std::string mode;
  int progressive = -1, first_quant = -1;
  std::vector<uint32_t> rgb;  // 0xRRGGBB
};

Decoded ReadWithPil(const std::string& path) {
  std::istringstream in(test_support::run_oracle("/usr/bin/python3 '" + std::string(Q_SOURCE_DIR) +
                                                 "/tests/oracles/jpeg_pil.py' '" + path + "'"));
  Decoded d;
  in >> d.width >> d.height >> d.mode >> d.progressive >> d.first_quant;
  std::string row;
  for (int y = 0; y < d.height && in >> row; ++y)
    for (int x = 0; x < d.width; ++x)
      d.rgb.push_back(static_cast<uint32_t>(std::stoul(row.substr(6 * x, 6), nullptr, 16)));
  return d;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool HasMarker(const std::vector<uint8_t>& bytes, uint8_t marker) {
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == marker) return true;
  return false;
}

uint32_t Rgb(const TBitmap& b, int x, int y) {
  COLORREF c = b.PixelAt(x, y);  // 0x00BBGGRR
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

int Channel(uint32_t v, int shift) {
  return static_cast<int>((v >> shift) & 0xFF);
}

// Largest channel difference inside the blocks (2 pixels away from their edges, where colour bleeds), and the
// mean difference over the whole picture.
void Compare(const TBitmap& want, const Decoded& got, int* worst_inside, double* mean) {
  *worst_inside = 0;
  double sum = 0;
  for (int y = 0; y < want.Height(); ++y)
    for (int x = 0; x < want.Width(); ++x) {
      uint32_t a = Rgb(want, x, y), b = got.rgb[static_cast<size_t>(y) * got.width + x];
      bool inside = x % 16 >= 2 && x % 16 < 14 && y % 16 >= 2 && y % 16 < 14;
      for (int s : {0, 8, 16}) {
        int d = std::abs(Channel(a, s) - Channel(b, s));
        sum += d;
        if (inside && d > *worst_inside) *worst_inside = d;
      }
    }
  *mean = sum / (want.Width() * want.Height() * 3.0);
}

TEST(Jpeg, BaselineAtQuality90ReadsBackWithinJpegTolerance) {
  test_support::TempDir dir("jpeg");
  auto picture = Picture();
  TJPEGImage jpeg;
  EXPECT_EQ(jpeg.CompressionQuality(), 90);
  EXPECT_FALSE(jpeg.ProgressiveEncoding());
  jpeg.Assign(picture.get());
  ASSERT_EQ(jpeg.Width(), 64);
  jpeg.SaveToFile(dir.file("chart.jpg"));

  std::vector<uint8_t> bytes = ReadBytes(dir.file("chart.jpg"));
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  EXPECT_TRUE(HasMarker(bytes, 0xC0)) << "a baseline frame";
  EXPECT_FALSE(HasMarker(bytes, 0xC2)) << "no progressive frame";

  Decoded d = ReadWithPil(dir.file("chart.jpg"));
  EXPECT_EQ(d.width, 64);
  EXPECT_EQ(d.height, 48);
  EXPECT_EQ(d.mode, "RGB");
  EXPECT_EQ(d.progressive, 0);
  // The standard luminance table's first entry (16) scaled for quality 90: (16 * 20 + 50) / 100.
  EXPECT_EQ(d.first_quant, 3);
  ASSERT_EQ(d.rgb.size(), 64u * 48u);
  int worst = 0;
  double mean = 0;
  Compare(*picture, d, &worst, &mean);
  EXPECT_LE(worst, 12);
  EXPECT_LT(mean, 4.0);

  // Our own reading agrees with PIL's.
  TJPEGImage back;
  back.LoadFromFile(dir.file("chart.jpg"));
  ASSERT_EQ(back.Width(), 64);
  ASSERT_EQ(back.Height(), 48);
  int off = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      for (int s : {0, 8, 16})
        off = std::max(off, std::abs(Channel(Rgb(*back.Bitmap(), x, y), s) - Channel(d.rgb[y * 64 + x], s)));
  EXPECT_LE(off, 1);
}

TEST(Jpeg, SettingsShowInTheFile) {
  test_support::TempDir dir("jpeg");
  auto picture = Picture();
  struct Case {
    int quality;
    bool progressive, grayscale;
    const char* mode;
    int first_quant;  // the scaled standard table: quality < 50 -> 5000 / q percent, else 200 - 2q percent
  } cases[] = {{50, false, false, "RGB", 16}, {100, false, false, "RGB", 1}, {10, false, false, "RGB", 80},
               {90, true, false, "RGB", 3},   {90, false, true, "L", 3},     {250, false, false, "RGB", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("quality " + std::to_string(c.quality) + (c.progressive ? " progressive" : "") +
                 (c.grayscale ? " grey" : ""));
    TJPEGImage jpeg;
    jpeg.Assign(picture.get());
    jpeg.SetCompressionQuality(c.quality);
    jpeg.SetProgressiveEncoding(c.progressive);
    jpeg.SetGrayscale(c.grayscale);
    jpeg.SaveToFile(dir.file("x.jpg"));
    Decoded d = ReadWithPil(dir.file("x.jpg"));
    EXPECT_EQ(d.mode, c.mode);
    EXPECT_EQ(d.progressive, c.progressive ? 1 : 0);
    EXPECT_EQ(d.first_quant, c.first_quant);
    EXPECT_EQ(HasMarker(ReadBytes(dir.file("x.jpg")), 0xC2), c.progressive);
  }
  TJPEGImage clamp;
  clamp.SetCompressionQuality(0);
  EXPECT_EQ(clamp.CompressionQuality(), 1);
}

TEST(Jpeg, RefusesWhatItCannotWriteOrRead) {
  TJPEGImage empty;
  TMemoryStream out;
  EXPECT_THROW(empty.SaveToStream(&out), EInvalidGraphic);
  EXPECT_EQ(out.Size(), 0);

  TJPEGImage jpeg;
  jpeg.Assign(Picture().get());
  const std::vector<std::vector<uint8_t>> bad = {{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'},
                                                 {0xFF, 0xD8, 0xFF, 0xC0, 0x00},  // a frame header cut short
                                                 {}};
  for (const auto& bytes : bad) {
    TMemoryStream in;
    if (!bytes.empty()) in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    in.Seek(0, soBeginning);
    try {
      jpeg.LoadFromStream(&in);
      ADD_FAILURE() << "read " << bytes.size() << " bytes of rubbish";
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(std::string(e.Message()).find("JPEG"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(jpeg.Width(), 64) << "the picture is kept";
    EXPECT_EQ(Rgb(*jpeg.Bitmap(), 20, 4), 0x00FF00u);
  }
}

// A small progressive file whose frame header claims `width` x `height`: an 8 x 8 picture's file with the two sizes
// of its frame header changed. A progressive decoder keeps the coefficients of the whole claimed picture.
std::vector<uint8_t> Claiming(int width, int height) {
  TBitmap b;
  b.SetSize(8, 8);
  std::vector<uint8_t> bytes = EncodeJpeg(b.Surface(), 50, true, false, true);
  for (size_t i = 0; i + 9 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC2) {
      bytes[i + 5] = static_cast<uint8_t>(height >> 8), bytes[i + 6] = static_cast<uint8_t>(height);
      bytes[i + 7] = static_cast<uint8_t>(width >> 8), bytes[i + 8] = static_cast<uint8_t>(width);
      return bytes;
    }
  ADD_FAILURE() << "no progressive frame header";
  return bytes;
}

TEST(Jpeg, PicturesBeyondABitmapsLimitsAreRefusedBeforeDecoding) {
  TJPEGImage jpeg;
  jpeg.Assign(Picture().get());
  struct Case {
    int width, height;
    const char* says;
  };
  // 2^26 pixels, as a bitmap; 32767 a side, which is what a picture beyond libjpeg's own limit (65500) is told too.
  const Case cases[] = {{25617, 31236, "25617 x 31236"},
                        {8192, 8193, "8192 x 8193"},
                        {32769, 8, "Maximum supported image dimension is 32767 pixels"},
                        {65535, 65535, "Maximum supported image dimension is 32767 pixels"},
                        {8, 65501, "Maximum supported image dimension is 32767 pixels"}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Claiming(c.width, c.height);
    TMemoryStream in;
    in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    in.Seek(0, soBeginning);
    try {
      jpeg.LoadFromStream(&in);
      ADD_FAILURE() << "read a picture of " << c.width << " x " << c.height;
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(std::string(e.Message()).find(c.says), std::string::npos) << e.Message();
    }
    EXPECT_EQ(jpeg.Width(), 64) << "the picture is kept";
  }
  {  // From a file, the refusal names it.
    const std::vector<uint8_t> huge = Claiming(65535, 65535);
    char path[] = "/tmp/quorin-jpeg-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, huge.data(), huge.size()), static_cast<ssize_t>(huge.size()));
    close(fd);
    try {
      jpeg.LoadFromFile(path);
      ADD_FAILURE() << "read a picture of 65535 x 65535";
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(e.Message().find("32767 pixels (file " + std::string(path) + ")"), std::string::npos) << e.Message();
    }
    unlink(path);
  }
  // The file with its own sizes reads.
  const std::vector<uint8_t> bytes = Claiming(8, 8);
  TMemoryStream in;
  in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  in.Seek(0, soBeginning);
  jpeg.LoadFromStream(&in);
  EXPECT_EQ(jpeg.Width(), 8);
  EXPECT_EQ(jpeg.Height(), 8);
}

std::vector<uint8_t> SeedFile(const std::string& name) {
  std::ifstream in(std::string(Q_SOURCE_DIR) + "/fuzz/corpus/jpeg_reader_fuzz/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The frame header's sizes changed: the file's own scans then decode (damaged, with warnings) into that frame.
std::vector<uint8_t> WithFrame(std::vector<uint8_t> bytes, int width, int height) {
  for (size_t i = 0; i + 9 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
      bytes[i + 5] = static_cast<uint8_t>(height >> 8), bytes[i + 6] = static_cast<uint8_t>(height);
      bytes[i + 7] = static_cast<uint8_t>(width >> 8), bytes[i + 8] = static_cast<uint8_t>(width);
      return bytes;
    }
  ADD_FAILURE() << "no frame header";
  return bytes;
}

// A side of 32768 passed the reader and then failed in the bitmap ("Out of system resources"), which the fuzz
// target's contract (a refusal is EInvalidGraphic) took for a crash: the fuzz seeds of exactly that, and the same
// files at the limit, which read.
TEST(Jpeg, ASideOneBeyondTheSurfaceLimitIsAnInvalidPicture) {
  TJPEGImage jpeg;
  jpeg.Assign(Picture().get());
  struct Case {
    const char* seed;
    const char* original;
    int width, height;
  };
  const Case cases[] = {{"baseline_32768x1.jpg", "baseline.jpg", 32768, 1},
                        {"progressive_32768x16.jpg", "progressive.jpg", 32768, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    const std::vector<uint8_t> seed = SeedFile(c.seed);
    ASSERT_EQ(seed, WithFrame(SeedFile(c.original), c.width, c.height));
    const int before = jpeg.Width();
    for (const std::vector<uint8_t>& bytes : {seed, WithFrame(seed, c.height, c.width)}) {
      TMemoryStream in;
      in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
      in.Seek(0, soBeginning);
      try {
        jpeg.LoadFromStream(&in);
        ADD_FAILURE() << "read a picture of " << jpeg.Width() << " x " << jpeg.Height();
      } catch (const EInvalidGraphic& e) {
        EXPECT_NE(std::string(e.Message()).find("32767"), std::string::npos) << e.Message();
      }
      EXPECT_EQ(jpeg.Width(), before) << "the picture is kept";
    }
    const std::vector<uint8_t> at_limit = WithFrame(seed, kMaxImageSide, c.height);
    TMemoryStream in;
    in.WriteBuffer(at_limit.data(), static_cast<int64_t>(at_limit.size()));
    in.Seek(0, soBeginning);
    jpeg.LoadFromStream(&in);
    EXPECT_EQ(jpeg.Width(), 32767);
    EXPECT_EQ(jpeg.Height(), c.height);
  }
}

}  // namespace
