/*
 * Builds whole picture files in memory, as BMP, PNM, TGA, GIF, PNG and JPEG bytes, for tests to
 * decode and compare. The small fixtures of Width x Height pixels mostly take their colours from
 * one formula, so a test can work out each decoded pixel without a reference file; the others draw
 * what the caller passes, or a flat picture. The simple formats are laid down byte by byte at
 * fixed header offsets, while PNG and JPEG go through libpng and libjpeg, whose calls must keep
 * the order header settings, start, extra chunks or markers, rows, finish. No state is kept
 * between calls, and the caller owns the bytes returned.
 */
#include "pictures/tests/fixtures.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace gtia::testing {

namespace {

// Writes the low `size` bytes of the value, lowest first, over bytes that are already there: the
// buffer must have its full length before, and size is at most 4. 300 in two bytes becomes 44, 1.
void Put(Bytes& bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// Unlike Put, this one grows the buffer, for formats written from front to back.
void Append16(Bytes& bytes, unsigned value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

// Red tells the column, green the row, and blue mixes both, so swapped axes, flipped rows or
// exchanged channels show up as wrong values. Pixel (2, 1) is 87, 71, 26. Red stays below 256 up
// to x = 6 and green up to y = 4; beyond that the cast wraps.
std::array<uint8_t, 3> Expected(int x, int y) {
  return {static_cast<uint8_t>(40 * x + 7), static_cast<uint8_t>(60 * y + 11), static_cast<uint8_t>(x * y * 13)};
}

// A BMP as picture programs write them: an info header of 40, 108 or 124 bytes, 24 bits or 32
// (with colour masks after a longer header), bottom-up or top-down.
Bytes MakeBmp(int headerSize, int bits, bool topDown) {
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, and the row 16.
  // The padding stays 0 from the buffer's construction.
  const size_t stride = static_cast<size_t>((bits / 8 * Width + 3) / 4 * 4);
  const size_t offset = 14 + static_cast<size_t>(headerSize);
  Bytes bytes(offset + stride * Height, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put(bytes, 2, static_cast<uint32_t>(bytes.size()), 4);
  Put(bytes, 10, static_cast<uint32_t>(offset), 4);
  Put(bytes, 14, static_cast<uint32_t>(headerSize), 4);
  Put(bytes, 18, Width, 4);
  // A negative height is how a BMP says that its first stored row is the top one. The cast keeps
  // the two's complement bits, so -3 is stored as FD FF FF FF.
  Put(bytes, 22, static_cast<uint32_t>(topDown ? -Height : Height), 4);
  Put(bytes, 26, 1, 2);
  Put(bytes, 28, static_cast<uint32_t>(bits), 2);
  // The masks at 54 to 69 lie inside a header of 108 bytes or more. After a 40-byte header those
  // offsets are already pixels, so none are written there.
  const bool masks = bits == 32 && headerSize >= 108;
  Put(bytes, 30, masks ? 3 : 0, 4);  // BI_BITFIELDS or BI_RGB
  if (masks) {
    Put(bytes, 54, 0x00FF0000, 4);
    Put(bytes, 58, 0x0000FF00, 4);
    Put(bytes, 62, 0x000000FF, 4);
    Put(bytes, 66, 0xFF000000, 4);
  }
  for (int y = 0; y < Height; ++y) {
    const size_t line = static_cast<size_t>(topDown ? y : Height - 1 - y);
    for (int x = 0; x < Width; ++x) {
      uint8_t* p = bytes.data() + offset + line * stride + static_cast<size_t>(bits / 8 * x);
      const auto rgb = Expected(x, y);
      p[0] = rgb[2];
      p[1] = rgb[1];
      p[2] = rgb[0];
      if (bits == 32) p[3] = masks ? 255 : 0;  // a 40-byte 32-bit BMP often leaves it 0
    }
  }
  return bytes;
}

// Takes the table and the indices from the caller, one index per pixel, row by row from the top,
// and stores the rows bottom-up. A 12-byte header is the OS/2 form: its width and height have 16
// bits, which moves the fields after them, and its table entries have 3 bytes in place of 4.
Bytes MakeIndexedBmp(int headerSize, int bits, const Table& table, const std::vector<uint8_t>& indices) {
  const bool os2 = headerSize == 12;
  const size_t entryBytes = os2 ? 3 : 4;
  // The pixels start right after the table as given, which may be shorter than the 2^bits entries
  // the depth allows. The header's own colour count is left 0, so only this offset shows where a
  // short table ends.
  const size_t offset = 14 + static_cast<size_t>(headerSize) + entryBytes * table.size();
  // Rounded up to whole 32-bit words, counted in bits as pixels may share a byte: 5 pixels of 4
  // bits are 20 bits, so 4 bytes.
  const size_t stride = static_cast<size_t>((bits * Width + 31) / 32 * 4);
  Bytes bytes(offset + stride * Height, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put(bytes, 2, static_cast<uint32_t>(bytes.size()), 4);
  Put(bytes, 10, static_cast<uint32_t>(offset), 4);
  Put(bytes, 14, static_cast<uint32_t>(headerSize), 4);
  Put(bytes, 18, Width, os2 ? 2 : 4);
  Put(bytes, os2 ? 20 : 22, Height, os2 ? 2 : 4);
  Put(bytes, os2 ? 22 : 26, 1, 2);
  Put(bytes, os2 ? 24 : 28, static_cast<uint32_t>(bits), 2);
  for (size_t i = 0; i < table.size(); ++i) {
    uint8_t* entry = bytes.data() + 14 + headerSize + entryBytes * i;
    entry[0] = table[i][2];
    entry[1] = table[i][1];
    entry[2] = table[i][0];
  }
  for (int y = 0; y < Height; ++y) {
    uint8_t* line = bytes.data() + offset + stride * static_cast<size_t>(Height - 1 - y);
    for (int x = 0; x < Width; ++x) {
      const unsigned index = indices[static_cast<size_t>(Width * y + x)];
      const int bit = x * bits;
      // The leftmost pixel takes the highest bits. With 4 bits, x = 3 starts at bit 12: byte 1,
      // shifted by 8 - 4 - 4 = 0, the low half. The OR relies on the row starting as zeros, and an
      // index of 2^bits or more would spill into the pixel beside it.
      line[bit / 8] = static_cast<uint8_t>(line[bit / 8] | index << (8 - bits - bit % 8));
    }
  }
  return bytes;
}

// The map's first stored colour answers to index firstEntry, not to 0: with firstEntry 10, a pixel
// of 12 has the colour map[2]. The indices are copied as they are, one byte each, so the caller
// may also pass some that lie outside the map.
Bytes MakeMappedTga(int firstEntry, const Table& map, const std::vector<uint8_t>& indices) {
  Bytes bytes(18, 0);
  bytes[1] = 1;  // a colour map
  bytes[2] = 1;  // colour-mapped
  Put(bytes, 3, static_cast<uint32_t>(firstEntry), 2);
  Put(bytes, 5, static_cast<uint32_t>(map.size()), 2);
  bytes[7] = 24;
  Put(bytes, 12, Width, 2);
  Put(bytes, 14, Height, 2);
  bytes[16] = 8;
  bytes[17] = 0x20;  // top-down
  for (const auto& rgb : map) bytes.insert(bytes.end(), {rgb[2], rgb[1], rgb[0]});
  bytes.insert(bytes.end(), indices.begin(), indices.end());
  return bytes;
}

// Grey takes the red component alone, so all rows of a grey picture are alike. The comment line in
// the header is there for the reader to skip.
Bytes MakePnm(bool grey, bool sixteenBits) {
  const std::string header = std::string(grey ? "P5" : "P6") + "\n# test\n" + std::to_string(Width) + " " +
                             std::to_string(Height) + "\n" + (sixteenBits ? "65535" : "255") + "\n";
  Bytes bytes(header.begin(), header.end());
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      const auto rgb = Expected(x, y);
      for (size_t c = 0; c < (grey ? 1u : 3u); ++c) {
        // The same byte twice is the value times 257, which maps 255 to 65535 exactly: 87 becomes
        // 0x5757, or 22359, and scales back to 87.
        if (sixteenBits) bytes.push_back(rgb[c]);  // big-endian: the high byte first
        bytes.push_back(rgb[c]);
      }
    }
  }
  return bytes;
}

// The run-length form holds no real runs: each pixel is a packet of its own, so it takes 4 bytes
// where the plain form takes 3.
Bytes MakeTga(bool topDown, bool runLength) {
  Bytes bytes(18, 0);
  bytes[2] = runLength ? 10 : 2;  // true colour
  Put(bytes, 12, Width, 2);
  Put(bytes, 14, Height, 2);
  bytes[16] = 24;
  bytes[17] = topDown ? 0x20 : 0;
  for (int row = 0; row < Height; ++row) {
    const int y = topDown ? row : Height - 1 - row;
    for (int x = 0; x < Width; ++x) {
      const auto rgb = Expected(x, y);
      if (runLength) bytes.push_back(0);  // a raw packet of one pixel
      bytes.insert(bytes.end(), {rgb[2], rgb[1], rgb[0]});
    }
  }
  return bytes;
}

// Width x Height may be at most 16, since every pixel has its own table entry and the codes 16 and
// 17 are taken by clear and end.
Bytes MakeGif() {
  // A global table of 16 colours, pixel (x, y) drawn with entry 5y + x; LZW with 4-bit pixels
  // (5-bit codes), a clear code before every 8 pixels so the codes never grow.
  Bytes bytes = {'G', 'I', 'F', '8', '9', 'a'};
  Append16(bytes, Width);
  Append16(bytes, Height);
  bytes.insert(bytes.end(), {0xF3, 0, 0});  // a global table of 2^(3+1) entries
  for (int i = 0; i < 16; ++i) {
    const auto rgb = i < Width * Height ? Expected(i % Width, i / Width) : std::array<uint8_t, 3>{0, 0, 0};
    bytes.insert(bytes.end(), rgb.begin(), rgb.end());
  }
  bytes.push_back(0x2C);
  Append16(bytes, 0);
  Append16(bytes, 0);
  Append16(bytes, Width);
  Append16(bytes, Height);
  bytes.push_back(0);  // no local table, not interlaced
  bytes.push_back(4);  // LZW minimum code size
  std::vector<unsigned> codes;
  for (int i = 0; i < Width * Height; ++i) {
    // After a clear the decoder adds an entry for each code but the first, from 18 on. Eight
    // pixels bring it to 24, well short of the 32 at which codes would grow to 6 bits.
    if (i % 8 == 0) codes.push_back(16);
    codes.push_back(static_cast<unsigned>(i));
  }
  codes.push_back(17);
  Bytes data;
  unsigned buffer = 0, bits = 0;
  for (const unsigned code : codes) {
    // Codes are packed from the lowest bit up. Clear (16), then pixels 0, 1 and 2 make 16 | 0 << 5
    // | 1 << 10 | 2 << 15, whose first two bytes are 16 and 4.
    buffer |= code << bits;
    bits += 5;
    while (bits >= 8) {
      data.push_back(static_cast<uint8_t>(buffer));
      buffer >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) data.push_back(static_cast<uint8_t>(buffer));
  // One sub-block holds all the data, as its length fits a byte: 16 pixels make 19 codes, 95 bits,
  // 12 bytes.
  bytes.push_back(static_cast<uint8_t>(data.size()));
  bytes.insert(bytes.end(), data.begin(), data.end());
  // An empty sub-block ends the image data, and 0x3B ends the file.
  bytes.insert(bytes.end(), {0, 0x3B});
  return bytes;
}

namespace {

// libpng hands over its output in pieces; each is added to the Bytes given to png_set_write_fn,
// which must outlive the writing.
void AppendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* bytes = static_cast<Bytes*>(png_get_io_ptr(png));
  bytes->insert(bytes->end(), data, data + length);
}

}  // namespace

// Draws the given picture, or the formula's small one when it is null. Samples are stored as whole
// bytes, so shape.bits is to be 8 or 16, and 8 with a palette. Alpha, where the colour type has
// it, is always opaque.
Bytes MakePng(const PngShape& shape, const RgbPicture* picture) {
  const int width = picture != nullptr ? picture->width : Width, height = picture != nullptr ? picture->height : Height;
  const auto colour = [&](int x, int y) {
    if (picture != nullptr) {
      const uint8_t* p = picture->Pixel(x, y);
      return std::array<uint8_t, 3>{p[0], p[1], p[2]};
    }
    return Expected(x, y);
  };
  Bytes bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports a failure by jumping back here; the structs are then freed and the test gets an
  // exception.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("the PNG fixture cannot be written");
  }
  png_set_write_fn(png, &bytes, AppendPng, nullptr);
  png_set_compression_buffer_size(png, 1024);  // many IDAT chunks, as large pictures have
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), shape.bits,
               shape.colourType, shape.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  if (shape.colourType == 3) {
    // Entry i is the colour of pixel i, counted row by row, and the pixel is stored as that
    // number. Indices have one byte, so a palette picture is exact only up to 256 pixels.
    for (int i = 0; i < width * height && i < 256; ++i) {
      const auto rgb = colour(i % width, i / width);
      palette.push_back(png_color{rgb[0], rgb[1], rgb[2]});
    }
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  png_write_info(png, info);
  if (shape.interlaced) png_set_interlace_handling(png);
  const size_t sampleBytes = shape.bits == 16 ? 2 : 1;
  // Every row is kept until png_write_image, because an interlaced picture is gone over seven
  // times.
  std::vector<Bytes> rows(static_cast<size_t>(height));
  std::vector<png_bytep> pointers;
  for (int y = 0; y < height; ++y) {
    Bytes& row = rows[static_cast<size_t>(y)];
    for (int x = 0; x < width; ++x) {
      const auto rgb = colour(x, y);
      std::vector<unsigned> samples;
      switch (shape.colourType) {
        case 0: samples = {rgb[0]}; break;
        case 2: samples = {rgb[0], rgb[1], rgb[2]}; break;
        case 3: samples = {static_cast<unsigned>(y * width + x)}; break;
        case 4: samples = {rgb[0], 255}; break;
        default: samples = {rgb[0], rgb[1], rgb[2], 255}; break;
      }
      for (const unsigned s : samples) {
        if (sampleBytes == 2) row.push_back(static_cast<uint8_t>(s));  // s * 257, big-endian
        row.push_back(static_cast<uint8_t>(s));
      }
    }
    // Taken only once the row is complete, as its buffer may move while it grows.
    pointers.push_back(row.data());
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// For pictures whose alpha matters: rgba holds 4 bytes per pixel, row by row from the top, 4 x
// width x height in all, and is stored unchanged.
Bytes MakeRgbaPng(int width, int height, const std::vector<uint8_t>& rgba) {
  Bytes bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("the PNG fixture cannot be written");
  }
  png_set_write_fn(png, &bytes, AppendPng, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, 6,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, rgba.data() + 4 * static_cast<size_t>(width) * static_cast<size_t>(y));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

Bytes MakeJpeg(const RgbPicture& picture, const JpegShape& shape) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // libjpeg's standard handler ends the program on an error, so no failure comes back to the
  // caller.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(picture.width);
  info.image_height = static_cast<JDIMENSION>(picture.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space and overwrite the other settings, so the former
  // is set before and everything below after. The progressive scans in turn depend on the number
  // of components, hence after the choice of grey.
  jpeg_set_defaults(&info);
  if (shape.grey) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
  jpeg_set_quality(&info, shape.quality, TRUE);
  if (shape.progressive) jpeg_simple_progression(&info);
  if (shape.quality == 100) {  // no colour subsampling either
    for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  // Orientation 1 writes no Exif marker at all, so the default picture also tests a reader that
  // finds none. A marker must come after the start and before the first row.
  if (shape.orientation != 1) {
    // TIFF header, one directory of one entry: tag 0x0112, type 3 (short), count 1, the value.
    const auto o = static_cast<uint8_t>(shape.orientation);
    // A short sits at the front of its 4-byte value field in either byte order: orientation 8 is
    // 0, 8, 0, 0 in the big-endian form and 8, 0, 0, 0 in the little-endian one. The last four
    // zeros say that no directory follows.
    const Bytes tiff = shape.bigEndianExif
                           ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, o, 0, 0, 0, 0, 0, 0}
                           : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, o, 0, 0, 0, 0, 0, 0, 0};
    Bytes exif = {'E', 'x', 'i', 'f', 0, 0};
    exif.insert(exif.end(), tiff.begin(), tiff.end());
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
  }
  for (int y = 0; y < picture.height; ++y) {
    auto* row = const_cast<JSAMPLE*>(picture.Pixel(0, y));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // The buffer and size are final only after jpeg_finish_compress. libjpeg allocated the buffer
  // but does not release it with the struct, so it is freed separately.
  Bytes bytes(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return bytes;
}

// Makes a progressive grey JPEG with the wanted number of scans, held within 2 to 74. The file
// stays small however many there are, yet a decoder has to go over the picture's blocks for each
// scan.
Bytes MakeManyScanJpeg(int side, int scans) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = info.image_height = static_cast<JDIMENSION>(side);
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  info.arith_code = TRUE;
  std::vector<jpeg_scan_info> script;
  const auto scan = [&](int from, int to, int ah, int al) {
    jpeg_scan_info s{};
    s.comps_in_scan = 1;
    s.component_index[0] = 0;
    s.Ss = from;
    s.Se = to;
    s.Ah = ah;
    s.Al = al;
    script.push_back(s);
  };
  // The full script is 1 DC scan, 63 scans of one AC coefficient each without its 10 lowest bits,
  // then 10 that add those bits to coefficient 1, one at a time: 74 in all. A refining scan must
  // continue at the bit where the one before stopped, so the script can be cut at the end but not
  // reordered.
  scan(0, 0, 0, 0);
  for (int k = 1; k < 64; ++k) scan(k, k, 0, 10);
  for (int al = 9; al >= 0; --al) scan(1, 1, al + 1, al);
  // The first `scans`, every coefficient among them: the last AC scan covers the rest.
  script.resize(static_cast<size_t>(std::clamp(scans, 2, static_cast<int>(script.size()))));
  // With 5 scans the script is DC, 1, 2, 3 and 4 to 63. From 64 on each coefficient has its own
  // scan, and a refining scan must stay with coefficient 1, the only one it continues.
  if (scans < 64) script.back().Se = 63;
  // libjpeg keeps this pointer and reads the script again while finishing, so the vector must stay
  // unchanged until then.
  info.scan_info = script.data();
  info.num_scans = static_cast<int>(script.size());
  jpeg_start_compress(&info, TRUE);
  // JPEG subtracts 128 from each sample, so this grey makes every coefficient 0 and leaves the
  // scans almost nothing to store.
  std::vector<JSAMPLE> row(static_cast<size_t>(side), 128);
  for (int y = 0; y < side; ++y) {
    JSAMPLE* rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  Bytes bytes(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return bytes;
}

// An all-black picture of 1 bit per pixel, written from a single row buffer, so that very large
// sizes need little memory here and few bytes in the file.
Bytes MakeFlatPng(int width, int height, bool interlaced, size_t padding) {
  Bytes bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("the PNG fixture cannot be written");
  }
  png_set_write_fn(png, &bytes, AppendPng, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1, PNG_COLOR_TYPE_GRAY,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (padding > 0) {
    const Bytes data(padding, 0);
    // The lower-case first letter marks the chunk as one a decoder may ignore. Its zeros are
    // stored uncompressed, so the file grows by the padding, ahead of the pixel data.
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("prVt"), data.data(), data.size());
  }
  const int passes = interlaced ? png_set_interlace_handling(png) : 1;
  std::vector<png_byte> row(static_cast<size_t>(width + 7) / 8, 0);
  for (int pass = 0; pass < passes; ++pass) {
    // Interlaced, libpng wants all rows again in each of the seven passes and picks out the pixels
    // of that pass itself.
    for (int y = 0; y < height; ++y) png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// The same picture on every run, and the same scene at any size, because the waves follow the
// position as a fraction of the sides. Only the noise depends on the pixel itself.
RgbPicture Detailed(int width, int height) {
  RgbPicture picture{width, height, {}};
  picture.rgb.reserve(3 * static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      const unsigned h = (static_cast<unsigned>(x) * 2654435761u) ^ (static_cast<unsigned>(y) * 40503u);
      // The hash's top byte gives -0.5 to 0.5, so the noise moves red and green together by at
      // most 10. With waves of 100 they stay within 18 to 238, and the clamp cuts nothing off.
      // Pixel (0, 0) is 118, 118, 128.
      const double noise = static_cast<double>(h >> 24) / 255 - 0.5;
      picture.rgb.push_back(static_cast<uint8_t>(std::clamp(128 + 100 * std::sin(9 * u + 3 * v) + 20 * noise, 0.0, 255.0)));
      picture.rgb.push_back(static_cast<uint8_t>(std::clamp(128 + 100 * std::sin(23 * v * u + 5 * v) + 20 * noise, 0.0, 255.0)));
      picture.rgb.push_back(static_cast<uint8_t>(std::clamp(128 + 90 * std::cos(40 * u) * std::sin(30 * v), 0.0, 255.0)));
    }
  }
  return picture;
}

}  // namespace gtia::testing
