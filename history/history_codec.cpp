/*
 * Packs byte blobs as raw DEFLATE with zlib and restores them. deflateRaw and inflateRaw borrow
 * one z_stream per thread, which is reset before each reuse. The extras and payload functions put
 * a varint of the plain length in front, because raw DEFLATE records no size and inflateRaw needs
 * the exact one for its buffer. A compressed form that, prefix included, saves nothing is dropped
 * in favour of the plain bytes.
 */
#include "history/history_codec.h"

#include <zlib.h>

#include <limits>

namespace history_codec_detail {

// One deflate and one inflate stream per thread, reset between uses: setting a stream up
// allocates a few hundred kilobytes, which would dominate compressing small payloads.
struct Streams {
  z_stream deflater{};
  z_stream inflater{};
  bool hasDeflater = false;
  bool hasInflater = false;

  // zlib's end functions belong only on a stream whose init succeeded, which the two flags record.
  ~Streams() {
    if (hasDeflater) deflateEnd(&deflater);
    if (hasInflater) inflateEnd(&inflater);
  }

  z_stream* deflateStream() {
    if (!hasDeflater) {
      // Window bits of -15 select raw DEFLATE with a 32 KiB window; inflateStream has to ask for
      // the same form, or it would look for a zlib header.
      if (deflateInit2(&deflater, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8,
                       Z_DEFAULT_STRATEGY) != Z_OK)
        return nullptr;
      hasDeflater = true;
    } else if (deflateReset(&deflater) != Z_OK) {
      return nullptr;
    }
    return &deflater;
  }

  z_stream* inflateStream() {
    if (!hasInflater) {
      if (inflateInit2(&inflater, -15) != Z_OK) return nullptr;
      hasInflater = true;
    } else if (inflateReset(&inflater) != Z_OK) {
      return nullptr;
    }
    return &inflater;
  }
};

Streams& streams() {
  thread_local Streams instance;
  return instance;
}

}  // namespace history_codec_detail

std::optional<std::vector<uint8_t>> deflateRaw(std::span<const uint8_t> data) {
  // The 64 is held back so that the output size below, data.size() + 64, still fits zlib's uInt
  // counter.
  if (data.empty() || data.size() > std::numeric_limits<uInt>::max() - 64) return std::nullopt;
  z_stream* stream = history_codec_detail::streams().deflateStream();
  if (stream == nullptr) return std::nullopt;
  std::vector<uint8_t> out(data.size() + 64);
  stream->next_in = const_cast<Bytef*>(data.data());
  stream->avail_in = static_cast<uInt>(data.size());
  stream->next_out = out.data();
  stream->avail_out = static_cast<uInt>(out.size());
  // One call has to finish the stream; output that outgrows the buffer gives another code and
  // counts as no gain.
  if (deflate(stream, Z_FINISH) != Z_STREAM_END) return std::nullopt;
  const size_t produced = out.size() - stream->avail_out;
  if (produced >= data.size()) return std::nullopt;
  out.resize(produced);
  return out;
}

std::optional<std::vector<uint8_t>> inflateRaw(std::span<const uint8_t> data, int64_t expectedSize) {
  if (data.empty() || expectedSize < 1) {
    if (expectedSize == 0) return std::vector<uint8_t>();
    return std::nullopt;
  }
  if (static_cast<uint64_t>(expectedSize) > std::numeric_limits<uInt>::max() ||
      data.size() > std::numeric_limits<uInt>::max())
    return std::nullopt;
  z_stream* stream = history_codec_detail::streams().inflateStream();
  if (stream == nullptr) return std::nullopt;
  std::vector<uint8_t> out(static_cast<size_t>(expectedSize));
  stream->next_in = const_cast<Bytef*>(data.data());
  stream->avail_in = static_cast<uInt>(data.size());
  stream->next_out = out.data();
  stream->avail_out = static_cast<uInt>(out.size());
  int result = inflate(stream, Z_FINISH);
  if (result != Z_STREAM_END && stream->avail_out == 0) {
    // The buffer filled up before the end of the stream was seen: the stream is right only when
    // its end follows without another byte of output.
    uint8_t spare = 0;
    stream->next_out = &spare;
    stream->avail_out = 1;
    result = inflate(stream, Z_FINISH);
    // A used spare byte means the stream holds more than expectedSize bytes.
    if (stream->avail_out != 1) return std::nullopt;
  }
  if (result != Z_STREAM_END || stream->total_out != static_cast<uLong>(expectedSize))
    return std::nullopt;
  return out;
}

std::vector<uint8_t> compressExtras(std::vector<uint8_t> blob) {
  if (blob.size() < 129) return blob;
  const auto compressed = deflateRaw(std::span<const uint8_t>(blob).subspan(1));
  if (!compressed) return blob;
  std::vector<uint8_t> form;
  form.reserve(compressed->size() + 11);
  form.push_back(2);
  qelHistoryAppendVarint(form, blob.size() - 1);
  form.insert(form.end(), compressed->begin(), compressed->end());
  // The prefix can eat the gain: a 129-byte blob has a plain length of 128, a two-byte varint, so
  // the form is 3 bytes plus the stream. A stream of 126 or 127 bytes passes deflateRaw but is
  // rejected here.
  if (form.size() < blob.size()) return form;
  return blob;
}

std::optional<std::vector<uint8_t>> compressPayload(std::span<const uint8_t> data) {
  const auto compressed = deflateRaw(data);
  if (!compressed) return std::nullopt;
  std::vector<uint8_t> form;
  form.reserve(compressed->size() + 10);
  qelHistoryAppendVarint(form, data.size());
  form.insert(form.end(), compressed->begin(), compressed->end());
  if (form.size() >= data.size()) return std::nullopt;
  return form;
}

std::optional<std::vector<uint8_t>> decompressPayload(std::span<const uint8_t> blob) {
  if (blob.empty()) return std::nullopt;
  size_t offset = 0;
  const auto length = qelHistoryReadVarint(blob, offset);
  // Checked before inflateRaw, which allocates the claimed length up front; the limit also keeps
  // the cast to int64_t lossless.
  if (!length || *length >= kQelHistoryInflateLimit) return std::nullopt;
  return inflateRaw(blob.subspan(offset), static_cast<int64_t>(*length));
}
