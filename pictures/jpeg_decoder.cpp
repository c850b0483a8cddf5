// JPEG with libjpeg-turbo: read as a stream, shrunk in the DCT domain when the fit can spare the
// pixels, turned upright by its Exif orientation.
//
// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back
// with longjmp to the setjmp of the step that called the library. Each step (header, start,
// rows) is a function of its own that holds no object with a destructor, so the jump skips
// none; everything that has one lives in the caller.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "pictures/decoders.h"
#include "pictures/exif_orientation.h"
#include "pictures/limits.h"

namespace gtia {

namespace {

// The coefficients of a progressive JPEG are held whole until its last scan: this many bytes
// at the most.
constexpr uint64_t MaxCoefficientBytes = uint64_t{1} << 30;
// Everything before the first scan (tables, Exif, other application data): this many bytes at
// the most, so that a header that never ends is given up.
constexpr uint64_t MaxHeaderBytes = uint64_t{64} << 20;
// What a stream's reading keeps of a header, to read it again (below): a longer header is not
// kept, and a stream cut inside a segment is then refused.
constexpr uint64_t MaxKeptHeaderBytes = uint64_t{4} << 20;

struct JpegInput {
  jpeg_source_mgr manager{};
  ByteSource* source = nullptr;
  bool ended = false;  // the file ended before the decoder was done with it
  uint64_t given = 0;  // bytes of the file given to the library
  // The bytes read so far, kept while `taping` (a stream, which cannot be read again): a
  // progressive JPEG cut short inside a segment between scans is read again from them, up to
  // the end of its last complete scan.
  std::vector<uint8_t>* tape = nullptr;
  bool taping = false;
  uint64_t tapeLimit = UINT64_MAX;  // past it, nothing is kept
  JOCTET buffer[64 * 1024];
};

struct JpegErrors {
  jpeg_error_mgr manager{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
  char refusal[512] = {};         // a refusal of our own (the work is too much), not damage
  int damage = 0;                 // warnings that mean damaged data
  int damageScan = 0;             // the scan being read at the first of them
  JDIMENSION damageRow = 0;       // the output row reached at the first of them
  char damageMessage[JMSG_LENGTH_MAX] = {};
};

struct JpegState;

struct JpegProgress {
  jpeg_progress_mgr manager{};
  JpegState* state = nullptr;
};

struct JpegState {
  jpeg_decompress_struct info{};
  JpegErrors errors;
  JpegInput input;
  JpegProgress progress;
  JSAMPARRAY row = nullptr;  // one output row, in the library's own memory
  int orientation = 1;       // from the first Exif block
  bool sawExif = false;
  uint8_t exif[0xFFFF];      // an APP1 segment while it is read (left unset until then)
  // The work of the scans so far: the blocks each has visited, against the file's length (the
  // bytes read so far when it is not known).
  int countedScans = 0;
  int64_t blockScans = 0;
  std::optional<uint64_t> fileBytes;
};

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
  auto* input = reinterpret_cast<JpegInput*>(info->src);
  size_t got = input->source->Read(input->buffer, sizeof input->buffer);
  input->given += got;
  if (input->taping && input->tape->size() + got > input->tapeLimit) {
    input->taping = false;
    *input->tape = {};
  }
  if (input->taping) input->tape->insert(input->tape->end(), input->buffer, input->buffer + got);
  if (got == 0) {
    // Past the end: an end-of-image marker, as libjpeg's own readers give, so that the decoder
    // finishes with what it has; `ended` says it was not in the file.
    input->ended = true;
    input->buffer[0] = 0xFF;
    input->buffer[1] = JPEG_EOI;
    got = 2;
  }
  input->manager.next_input_byte = input->buffer;
  input->manager.bytes_in_buffer = got;
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  auto* input = reinterpret_cast<JpegInput*>(info->src);
  if (count <= 0) return;
  auto left = static_cast<size_t>(count);
  while (left > input->manager.bytes_in_buffer) {
    left -= input->manager.bytes_in_buffer;
    FillInput(info);
    if (input->ended) return;
  }
  input->manager.next_input_byte += left;
  input->manager.bytes_in_buffer -= left;
}

void TermSource(j_decompress_ptr) {}

[[noreturn]] void ErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void EmitMessage(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  const int code = info->err->msg_code;
  // Bytes between segments and informative notes do not harm the picture; the rest mean data
  // that is missing or wrong.
  if (code == JWRN_EXTRANEOUS_DATA || code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC) {
    return;
  }
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  // Damage inside the file (a wrong progression, a bad code) is refused at once: the decoder
  // would go on through every scan that follows. Damage from the file ending is the end of a
  // partial picture.
  if (!reinterpret_cast<JpegInput*>(decompress->src)->ended) {
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
  }
  if (errors->damage++ == 0) {
    errors->damageScan = decompress->input_scan_number;
    errors->damageRow = decompress->output_scanline;
    (*info->err->format_message)(info, errors->damageMessage);
  }
}

void OutputMessage(j_common_ptr) {}

// Counts the blocks of a scan once it has begun, and refuses the picture before the scan is
// decoded when the scans together would visit more than the file can justify.
void CountScan(JpegState& state) {
  jpeg_decompress_struct& info = state.info;
  if (info.input_scan_number <= state.countedScans) return;
  state.countedScans = info.input_scan_number;
  for (int c = 0; c < info.comps_in_scan; ++c) {
    const jpeg_component_info* component = info.cur_comp_info[c];
    state.blockScans += int64_t{component->width_in_blocks} * component->height_in_blocks;
  }
  const uint64_t bytes = state.fileBytes ? *state.fileBytes : state.input.given;
  if (!TooManyBlockScansFor(state.blockScans, bytes)) return;
  {
    // Gone before the jump, which skips destructors.
    const std::string refusal = ScanRefusal(state.countedScans, state.blockScans, bytes);
    std::snprintf(state.errors.refusal, sizeof state.errors.refusal, "%s", refusal.c_str());
  }
  std::longjmp(state.errors.jump, 1);
}

void MonitorProgress(j_common_ptr info) {
  CountScan(*reinterpret_cast<JpegProgress*>(info->progress)->state);
}

// The next byte of a segment; the source never suspends. 0 past the end of the file.
int NextByte(j_decompress_ptr info) {
  jpeg_source_mgr* src = info->src;
  if (src->bytes_in_buffer == 0) (*src->fill_input_buffer)(info);
  --src->bytes_in_buffer;
  return *src->next_input_byte++;
}

// An APP1 segment: the orientation is taken from the first Exif block, and nothing is kept.
boolean ReadApp1(j_decompress_ptr info) {
  JpegState& state = *reinterpret_cast<JpegProgress*>(info->progress)->state;
  const int high = NextByte(info);
  const auto length = static_cast<size_t>(high << 8 | NextByte(info));
  if (length < 2) return TRUE;
  const size_t data = length - 2;
  if (state.sawExif || data < 6) {
    (*info->src->skip_input_data)(info, static_cast<long>(data));
    return TRUE;
  }
  for (size_t i = 0; i < data; ++i) state.exif[i] = static_cast<uint8_t>(NextByte(info));
  if (std::memcmp(state.exif, "Exif\0\0", 6) == 0) {
    state.sawExif = true;
    state.orientation = OrientationInExif(std::span<const uint8_t>(state.exif + 6, data - 6));
  }
  return TRUE;
}

bool ReadHeaderStep(JpegState& state, ByteSource& source) {
  jpeg_decompress_struct& info = state.info;
  info.err = jpeg_std_error(&state.errors.manager);
  state.errors.manager.error_exit = ErrorExit;
  state.errors.manager.emit_message = EmitMessage;
  state.errors.manager.output_message = OutputMessage;
  if (setjmp(state.errors.jump) != 0) return false;
  jpeg_create_decompress(&info);
  state.input.source = &source;
  state.input.manager.init_source = InitSource;
  state.input.manager.fill_input_buffer = FillInput;
  state.input.manager.skip_input_data = SkipInput;
  state.input.manager.resync_to_restart = jpeg_resync_to_restart;
  state.input.manager.term_source = TermSource;
  info.src = &state.input.manager;
  state.progress.state = &state;
  state.progress.manager.progress_monitor = MonitorProgress;
  info.progress = &state.progress.manager;
  jpeg_set_marker_processor(&info, JPEG_APP0 + 1, ReadApp1);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    std::snprintf(state.errors.message, sizeof state.errors.message, "holds tables but no picture");
    return false;
  }
  return true;
}

bool StartStep(JpegState& state) {
  if (setjmp(state.errors.jump) != 0) return false;
  CountScan(state);
  jpeg_start_decompress(&state.info);
  return true;
}

// Reads a progressive picture's scans to its end, noting where the last complete one ended.
bool ConsumeStep(JpegState& state, uint64_t& lastScanEnd, int& completeScans) {
  if (setjmp(state.errors.jump) != 0) return false;
  for (;;) {
    const int got = jpeg_consume_input(&state.info);
    if (got == JPEG_REACHED_EOI || got == JPEG_SUSPENDED) return true;
    CountScan(state);
    if (got == JPEG_SCAN_COMPLETED && !state.input.ended) {
      ++completeScans;
      // A marker the library has already taken is read again after the cut.
      lastScanEnd = state.input.given - state.input.manager.bytes_in_buffer - (state.info.unread_marker != 0 ? 2 : 0);
    }
  }
}

bool OutputStep(JpegState& state) {
  if (setjmp(state.errors.jump) != 0) return false;
  if (state.info.buffered_image) jpeg_start_output(&state.info, state.info.input_scan_number);
  state.row = (*state.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&state.info), JPOOL_IMAGE,
                                              state.info.output_width *
                                                  static_cast<JDIMENSION>(state.info.output_components),
                                              1);
  return true;
}

// Reads the next row into state.row.
bool RowStep(JpegState& state) {
  if (setjmp(state.errors.jump) != 0) return false;
  return jpeg_read_scanlines(&state.info, state.row, 1) == 1;
}

struct JpegDestroyer {
  JpegState& state;
  ~JpegDestroyer() { jpeg_destroy_decompress(&state.info); }
};

Error Failure(const JpegState& state, const char* what) {
  if (state.errors.refusal[0] != '\0') return Fail(state.errors.refusal);
  if (state.errors.manager.msg_code == JERR_OUT_OF_MEMORY) return Fail("out of memory");
  if (state.input.ended) return Fail(std::string("damaged: the file ends ") + what);
  if (state.errors.message[0] != '\0') return Fail(std::string("damaged (") + state.errors.message + ")");
  return Fail("damaged");
}

PictureHeader HeaderOf(const JpegState& state) {
  const jpeg_decompress_struct& info = state.info;
  PictureHeader header;
  header.format = PictureFormat::Jpeg;
  header.width = static_cast<int>(info.image_width);
  header.height = static_cast<int>(info.image_height);
  header.components = info.num_components;
  header.layered = info.progressive_mode != 0;
  header.orientation = state.orientation;
  return header;
}

uint64_t CoefficientBytes(const jpeg_decompress_struct& info) {
  uint64_t bytes = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    bytes += uint64_t{component.width_in_blocks} * component.height_in_blocks * sizeof(JBLOCK);
  }
  return bytes;
}

// Red, green and blue of one row as the library gives it: already red, green, blue, or CMYK.
void RowToRgb(const jpeg_decompress_struct& info, const JSAMPLE* row, uint8_t* rgb) {
  if (info.out_color_space != JCS_CMYK) {
    std::memcpy(rgb, row, 3 * size_t{info.output_width});
    return;
  }
  // Adobe's writers store CMYK inverted (255: no ink); others store it as it is.
  const bool inverted = info.saw_Adobe_marker != 0;
  for (JDIMENSION x = 0; x < info.output_width; ++x) {
    const JSAMPLE* p = row + 4 * size_t{x};
    const unsigned k = inverted ? p[3] : 255u - p[3];
    for (size_t c = 0; c < 3; ++c) {
      const unsigned ink = inverted ? p[c] : 255u - p[c];
      rgb[3 * size_t{x} + c] = static_cast<uint8_t>((ink * k + 127) / 255);
    }
  }
}

// Reads the header, within MaxHeaderBytes (and `end`, the bytes of the file to be read).
bool ReadHeaderWithin(JpegState& state, ByteSource& source, uint64_t end = UINT64_MAX) {
  source.SetLimit(std::min(MaxHeaderBytes, end));
  return ReadHeaderStep(state, source);
}

Error HeaderFailure(const JpegState& state, const ByteSource& source) {
  if (source.HitLimit()) {
    return Fail("what comes before its first scan is longer than " + std::to_string(MaxHeaderBytes >> 20) + " MiB");
  }
  return Failure(state, "inside its header");
}

}  // namespace

Result<PictureHeader> JpegHeader(ByteSource& source) {
  const std::unique_ptr<JpegState> state(new JpegState);  // its buffers unset: written before read
  const JpegDestroyer destroyer{*state};
  if (!ReadHeaderWithin(*state, source)) return HeaderFailure(*state, source);
  return HeaderOf(*state);
}

namespace {

// A progressive JPEG cut inside a segment between two scans is read again up to the end of
// its last whole scan, once the first decoder and its coefficients are gone: from the start of
// the file where it can be read again, else from the bytes the first reading kept.
struct Retry {
  uint64_t end = 0;  // 0: no second reading
  std::vector<uint8_t> tape;
};

// Decodes the first `end` bytes of the file into `sink`. The first reading (`retry` given)
// tells of a second one through it, and gives nothing to the sink.
Result<std::string> Decode(ByteSource& source, const FitUseOf& use, const RowSink& sink, Retry* retry,
                           uint64_t end = UINT64_MAX) {
  const std::unique_ptr<JpegState> state(new JpegState);  // its buffers unset: written before read
  const JpegDestroyer destroyer{*state};
  jpeg_decompress_struct& info = state->info;
  std::vector<uint8_t> tape;
  state->input.tape = &tape;
  state->input.taping = retry != nullptr && !source.Size();
  state->input.tapeLimit = MaxKeptHeaderBytes;
  if (!ReadHeaderWithin(*state, source, end)) return HeaderFailure(*state, source);
  const PictureHeader header = HeaderOf(*state);
  state->input.tapeLimit = UINT64_MAX;
  if (!header.layered) {
    state->input.taping = false;
    tape = {};
  }
  if (const std::string refusal = SizeRefusal(header.width, header.height); !refusal.empty()) return Fail(refusal);
  state->fileBytes = source.Size();
  if (state->fileBytes) state->fileBytes = std::min(*state->fileBytes, end);
  if (state->fileBytes) {
    const std::string refusal = CompressionRefusal(header.width, header.height, *state->fileBytes);
    if (!refusal.empty()) return Fail(refusal);
  }
  if (header.layered && CoefficientBytes(info) > MaxCoefficientBytes) {
    return Fail("a progressive JPEG of " + std::to_string(header.width) + " x " + std::to_string(header.height) +
                " pixels needs " + std::to_string(CoefficientBytes(info) >> 20) + " MiB to decode, more than " +
                std::to_string(MaxCoefficientBytes >> 20) + " MiB");
  }
  // No picture needs more; the limit also holds libjpeg's own buffers.
  info.mem->max_memory_to_use = static_cast<long>(MaxCoefficientBytes + (uint64_t{256} << 20));
  source.SetLimit(std::min(LongestFile(header), end));

  info.scale_num = static_cast<unsigned>(JpegScale(header, use));
  info.scale_denom = 8;
  info.out_color_space = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK ? JCS_CMYK : JCS_EXT_RGB;
  // A progressive picture is read to its end first and then put out once, from what arrived.
  info.buffered_image = header.layered ? TRUE : FALSE;
  uint64_t lastScanEnd = 0;
  int completeScans = 0;
  if (!StartStep(*state) || (header.layered && !ConsumeStep(*state, lastScanEnd, completeScans))) {
    if (header.layered && state->input.ended && completeScans >= 1 && retry != nullptr &&
        state->errors.refusal[0] == '\0' && (source.Size() || state->input.taping)) {
      retry->end = lastScanEnd;
      if (state->input.taping) {
        tape.resize(std::min<uint64_t>(tape.size(), lastScanEnd));
        retry->tape = std::move(tape);
      }
      return std::string();
    }
    return Failure(*state, "before its first scan is complete");
  }
  state->input.taping = false;
  tape = {};
  if (!OutputStep(*state)) return Failure(*state, "before its first scan is complete");

  const int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
  // A turned picture is held whole and turned once it is decoded.
  RgbPicture whole;
  std::vector<uint8_t> rgb(3 * static_cast<size_t>(width));
  if (header.orientation == 1) {
    const Status begun = sink.begin(width, height);
    if (!begun) return begun.error();
  } else {
    whole.width = width;
    whole.height = height;
    whole.rgb.resize(3 * static_cast<size_t>(width) * static_cast<size_t>(height));
  }
  for (int y = 0; y < height; ++y) {
    if (!RowStep(*state)) return Failure(*state, "before its last row");
    // Of a file whose length is not known, the rows so far against the bytes so far.
    // (y + 1 rows decoded at scale_num / 8 cover (y + 1) * 8 / scale_num of the file's.)
    const int64_t rows = std::min<int64_t>(int64_t{y + 1} * 8 / int64_t{info.scale_num}, header.height);
    if (!state->fileBytes && TooManyPixelsFor(rows * header.width, state->input.given)) {
      return Fail(CompressionRefusal(header.width, rows, state->input.given, true));
    }
    uint8_t* into = header.orientation == 1 ? rgb.data() : whole.rgb.data() + static_cast<size_t>(y) * rgb.size();
    RowToRgb(info, state->row[0], into);
    if (header.orientation == 1) sink.row(into);
  }

  const JpegErrors& errors = state->errors;
  std::string warning;
  if (state->input.ended && header.layered) {
    // A progressive JPEG cut short still holds the whole picture, at the detail of the scans
    // that are complete.
    const int scans = errors.damage > 0 ? errors.damageScan - 1 : info.input_scan_number;
    if (scans < 1) return Fail("damaged: the file ends inside the first scan of its progressive picture");
    warning = "the file ends after " + std::to_string(scans) + " complete scan" + (scans == 1 ? "" : "s") +
              " of its progressive picture: it is shown with less detail than it was saved with";
  } else if (errors.damage > 0 && state->input.ended) {
    const int64_t missing = height - static_cast<int64_t>(errors.damageRow);
    return Fail("damaged: the file ends early, " + std::to_string(missing * 100 / height) + "% of its rows (" +
                std::to_string(missing) + " of " + std::to_string(height) + ") are missing");
  } else if (errors.damage > 0) {
    return Fail(std::string("damaged (") + errors.damageMessage + ")");
  }
  if (header.orientation != 1) {
    const RgbPicture upright = Orient(whole, header.orientation);
    whole = RgbPicture{};
    const Status begun = sink.begin(upright.width, upright.height);
    if (!begun) return begun.error();
    for (int y = 0; y < upright.height; ++y) sink.row(upright.Pixel(0, y));
  }
  return warning;
}

}  // namespace

Result<std::string> DecodeJpeg(ByteSource& source, const FitUseOf& use, const RowSink& sink) {
  Retry retry;
  auto decoded = Decode(source, use, sink, &retry);
  if (!decoded || retry.end == 0) return decoded;
  if (retry.tape.empty()) {
    if (!source.Rewind()) return Fail("cannot be read again");
    return Decode(source, use, sink, nullptr, retry.end);
  }
  ByteSource cut(retry.tape);
  return Decode(cut, use, sink, nullptr);
}

}  // namespace gtia
