// Reads arbitrary bytes as a FIS-B APDU, and as TWGO and grid-block payloads of the product the
// first byte picks. Nothing may crash or read outside the bytes; only QelFisbDecodeError may be
// thrown, and a TWGO or grid failure inside an APDU must be kept as its content.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "feeds/uat/decoders/uat_uplink_decoder.h"

namespace fuzz_fisb_apdu_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr int kProducts[] = {8, 11, 12, 13, 14, 15, 16, 17, 63, 64, 70, 71, 84, 90, 91, 103};

}  // namespace fuzz_fisb_apdu_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_fisb_apdu_detail;
  using D = QelUatUplinkDecoder;
  const std::span<const uint8_t> bytes(data, size);
  try {
    const QelFisbApdu apdu = D::decodeApdu(bytes);
    check(apdu.payload.size() <= size);
    if (const auto* texts = std::get_if<QelFisbApdu::Texts>(&apdu.content))
      for (const auto& record : texts->records) check(!record.empty());
  } catch (const QelFisbDecodeError& error) {
    check(error.kind() == QelFisbDecodeError::Kind::truncated && size < 9);
  }
  if (size == 0) return 0;
  const int product = kProducts[data[0] % std::size(kProducts)];
  const auto rest = bytes.subspan(1);
  try {
    if (D::isTwgoProduct(product)) {
      const auto twgo = D::decodeTwgo(rest, product);
      for (const auto& graphic : twgo.graphics) check(int(graphic.vertices.size()) == graphic.vertexCount);
    } else {
      const auto block = D::decodeGlobalBlock(rest, product);
      check(block.isRunLength ? block.bins.size() == 128 : !block.emptyBlocks.empty());
    }
  } catch (const QelFisbDecodeError&) {
  }
  (void)D::joinSegments({{rest.begin(), rest.end()}, {bytes.begin(), bytes.end()}});
  return 0;
}
