// The embedded window icon must be exactly the first image of the shipped icon.ico, and the
// .ico must hold the PNG-compressed sizes Windows picks from. The pixels are decoded here with
// gdk-pixbuf, independently of the build-time generator.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/window_icon.hpp"

namespace {

// Adjacent string literals join VESKARO_SOURCE_DIR and the relative path into one path at compile
// time.
const char* const ICO_PATH = VESKARO_SOURCE_DIR "/resources/icons/icon.ico";
// The fixed eight bytes that begin every PNG stream.
constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The ICO header holds three 16-bit fields (reserved, type, count); each directory entry that
// follows takes 16 bytes.
constexpr std::size_t HEADER_BYTES = 6;
constexpr std::size_t ENTRY_BYTES = 16;

// A file that cannot be opened yields an empty vector, which the size check in SetUp catches.
std::vector<std::uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian: the bytes 06 00 give 6. at() throws on a short file instead of reading past its
// end.
std::uint32_t Le16(const std::vector<std::uint8_t>& d, std::size_t at) {
  return d.at(at) | (d.at(at + 1) << 8);
}
// Two little-endian halves, the high half shifted by 16.
std::uint32_t Le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return Le16(d, at) | (Le16(d, at + 2) << 16);
}
// Big-endian, as PNG stores its chunk fields. The first byte is widened to uint32 before the
// 24-bit shift, so a byte of 0x80 or more does not shift into the sign bit of an int.
std::uint32_t Be32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return (std::uint32_t{d.at(at)} << 24) | (d.at(at + 1) << 16) | (d.at(at + 2) << 8) |
         d.at(at + 3);
}

// The fields follow the directory order: width, height, colour count and reserved are single
// bytes; planes and bit count are 16-bit; byte size and offset are 32-bit.
struct Entry {
  std::uint32_t width, height, colours, reserved, planes, bit_count, bytes, offset;
};

// Entry i starts after the header and the entries before it; entry 2, for example, starts at 6 + 2
// × 16 = 38.
Entry ReadEntry(const std::vector<std::uint8_t>& ico, std::size_t index) {
  const std::size_t at = HEADER_BYTES + index * ENTRY_BYTES;
  return {ico.at(at),        ico.at(at + 1),    ico.at(at + 2),    ico.at(at + 3),
          Le16(ico, at + 4), Le16(ico, at + 6), Le32(ico, at + 8), Le32(ico, at + 12)};
}

class WindowIconTest : public ::testing::Test {
 protected:
  // A failed assertion here stops the test before its body reads from a missing or truncated file.
  void SetUp() override {
    ico_ = ReadFile(ICO_PATH);
    ASSERT_GE(ico_.size(), HEADER_BYTES) << "cannot read " << ICO_PATH;
  }
  std::vector<std::uint8_t> ico_;
};

TEST_F(WindowIconTest, IcoHoldsSixPngImagesInTheExpectedOrder) {
  EXPECT_EQ(Le16(ico_, 0), 0u);  // reserved
  EXPECT_EQ(Le16(ico_, 2), 1u);  // 1 = icon, not cursor
  ASSERT_EQ(Le16(ico_, 4), 6u);

  // The 32 px image comes first, so entry 0 is the image compared with WINDOW_ICON in the next
  // test.
  const std::array<std::uint32_t, 6> sizes = {32, 16, 24, 48, 64, 256};
  // The images must follow the directory back to back. The first starts at 6 + 6 × 16 = 102, and
  // each later one starts where the previous one ended.
  std::size_t expected_offset = HEADER_BYTES + sizes.size() * ENTRY_BYTES;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i) + ", " + std::to_string(sizes[i]) + " px");
    const Entry e = ReadEntry(ico_, i);
    const std::uint32_t field = sizes[i] == 256 ? 0 : sizes[i];  // one byte: 0 means 256
    EXPECT_EQ(e.width, field);
    EXPECT_EQ(e.height, field);
    EXPECT_EQ(e.colours, 0u);
    EXPECT_EQ(e.reserved, 0u);
    EXPECT_EQ(e.planes, 1u);
    EXPECT_EQ(e.bit_count, 32u);
    EXPECT_EQ(e.offset, expected_offset);
    // The image must fit inside the file before any of its bytes are indexed.
    ASSERT_LE(std::size_t{e.offset} + e.bytes, ico_.size());
    expected_offset += e.bytes;

    // PNG signature, then IHDR with the size, 8-bit depth, RGBA and no interlace.
    ASSERT_GE(e.bytes, 33u);
    for (std::size_t b = 0; b < PNG_SIGNATURE.size(); ++b) {
      EXPECT_EQ(ico_[e.offset + b], PNG_SIGNATURE[b]) << "byte " << b;
    }
    // IHDR follows the signature: length at +0, type at +4, width at +8, height at +12, bit depth
    // at +16, colour type at +17, interlace at +20.
    const std::size_t ihdr = e.offset + 8;
    EXPECT_EQ(Be32(ico_, ihdr), 13u);
    EXPECT_EQ(std::string(ico_.begin() + ihdr + 4, ico_.begin() + ihdr + 8), "IHDR");
    EXPECT_EQ(Be32(ico_, ihdr + 8), sizes[i]);
    EXPECT_EQ(Be32(ico_, ihdr + 12), sizes[i]);
    EXPECT_EQ(ico_[ihdr + 16], 8) << "bit depth";
    EXPECT_EQ(ico_[ihdr + 17], 6) << "colour type";
    EXPECT_EQ(ico_[ihdr + 20], 0) << "interlace";
  }
  // The last image must end exactly at the end of the file.
  EXPECT_EQ(expected_offset, ico_.size()) << "no bytes after the last image";
}

TEST_F(WindowIconTest, EmbeddedPixelsEqualFirstIcoImageDecodedByGdkPixbuf) {
  const Entry first = ReadEntry(ico_, 0);
  ASSERT_LE(std::size_t{first.offset} + first.bytes, ico_.size());

  // Any loader call that fails fills error, and its message is shown in the failed assertion.
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
  ASSERT_NE(loader, nullptr) << (error ? error->message : "no PNG loader");
  // && stops early, so the loader is closed only after a successful write.
  const bool written =
      gdk_pixbuf_loader_write(loader, ico_.data() + first.offset, first.bytes, &error) &&
      gdk_pixbuf_loader_close(loader, &error);
  ASSERT_TRUE(written) << (error ? error->message : "PNG decoding failed");
  // The pixbuf belongs to the loader, so its pixels are copied into decoded before the loader is
  // released.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  ASSERT_NE(pixbuf, nullptr);

  ASSERT_EQ(gdk_pixbuf_get_width(pixbuf), static_cast<int>(veskaro::WINDOW_ICON_SIZE));
  ASSERT_EQ(gdk_pixbuf_get_height(pixbuf), static_cast<int>(veskaro::WINDOW_ICON_SIZE));
  ASSERT_EQ(gdk_pixbuf_get_colorspace(pixbuf), GDK_COLORSPACE_RGB);
  ASSERT_EQ(gdk_pixbuf_get_bits_per_sample(pixbuf), 8);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
  ASSERT_EQ(gdk_pixbuf_get_n_channels(pixbuf), 4);

  // Rows may be padded in the pixbuf, never in WINDOW_ICON.
  const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  // Only width × 4 bytes of each row are copied, which drops any padding the stride adds.
  const std::size_t row_bytes = std::size_t{veskaro::WINDOW_ICON_SIZE} * 4;
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<std::uint8_t> decoded;
  for (std::size_t y = 0; y < veskaro::WINDOW_ICON_SIZE; ++y) {
    decoded.insert(decoded.end(), pixels + y * stride, pixels + y * stride + row_bytes);
  }
  g_object_unref(loader);

  ASSERT_EQ(decoded.size(), veskaro::WINDOW_ICON.size());
  // 4096 = 32 × 32 × 4, so the embedded icon is 32 px square in RGBA.
  EXPECT_EQ(decoded.size(), 4096u);
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    // Byte i is pixel i / 4 and channel i % 4; the pixel index is split into x and y for the
    // message.
    ASSERT_EQ(static_cast<int>(veskaro::WINDOW_ICON[i]), static_cast<int>(decoded[i]))
        << "pixel " << i / 4 << " (x " << (i / 4) % veskaro::WINDOW_ICON_SIZE << ", y "
        << (i / 4) / veskaro::WINDOW_ICON_SIZE << "), channel " << i % 4;
  }
}

TEST_F(WindowIconTest, EmbeddedIconIsTheDarkTileWithAVisibleMark) {
  // Guards against a blank or wrong-format icon that would still match its own decoding:
  // the centre of the tile is the product's rgb(5, 5, 10) background, the corners are
  // transparent, and the mark covers the middle with bright opaque pixels.
  const auto pixel = [](std::size_t x, std::size_t y) {
    // Pixels are stored row by row, four bytes each, so (x, y) starts at (y × size + x) × 4.
    const std::size_t at = (y * veskaro::WINDOW_ICON_SIZE + x) * 4;
    return std::array<std::uint8_t, 4>{veskaro::WINDOW_ICON[at], veskaro::WINDOW_ICON[at + 1],
                                       veskaro::WINDOW_ICON[at + 2], veskaro::WINDOW_ICON[at + 3]};
  };
  EXPECT_EQ(pixel(0, 0)[3], 0);
  EXPECT_EQ(pixel(31, 31)[3], 0);
  // (16, 4) lies inside the tile, away from the mark, and must be the opaque background colour.
  EXPECT_EQ(pixel(16, 4), (std::array<std::uint8_t, 4>{5, 5, 10, 255}));

  std::size_t bright = 0;
  // The middle region is 20 × 16 = 320 pixels. A pixel counts as bright when it is fully opaque
  // and its three colour channels sum to more than 300, and more than 60 such pixels must be
  // found.
  for (std::size_t y = 8; y < 24; ++y) {
    for (std::size_t x = 6; x < 26; ++x) {
      const auto p = pixel(x, y);
      if (p[3] == 255 && p[0] + p[1] + p[2] > 300) {
        ++bright;
      }
    }
  }
  EXPECT_GT(bright, 60u) << "the mark should fill a good part of the middle";
}

}  // namespace
